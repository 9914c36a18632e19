using System;
using System.Globalization;
using System.IO;
using System.IO.Compression;

namespace Quorvex.Launcher.Msil
{
    // Writing one file: compare before writing, move a locked file aside, stamp it.
    internal sealed partial class Expander
    {
        private static string ExpandIfNeeded_UpdateFiles_SaveFile_Cold(PackReader reader, int index, string name, string basePath, string target,
            DateTime expectedStamp)
        {
            try
            {
                // Nothing is written through a link planted on the way: neither a linked folder nor a linked file.
                string link = FindLinkOnTheWay(basePath, target);
                if (link != null)
                    throw new IOException(DescribeLink(link));
                Directory.CreateDirectory(Path.GetDirectoryName(target));
                ZipArchiveEntry entry = reader.GetEntryForThisThread(index);
                if (!HasEqualContent(entry, target))
                {
                    FileStream output;
                    try
                    {
                        output = OpenForWriting(target);
                    }
                    catch (Exception)
                    {
                        DoMoveAside(target);
                        output = OpenForWriting(target);
                    }
                    using (output)
                    using (Stream input = entry.Open())
                        input.CopyTo(output, COPY_BUFFER_SIZE);
                }
                File.SetLastWriteTimeUtc(target, expectedStamp);
                return null;
            }
            catch (Exception ex)
            {
                return "Product content file “" + name + "” could not be installed. " + ex.Message;
            }
        }

        private static FileStream OpenForWriting(string target)
        {
            return new FileStream(target, FileMode.Create, FileAccess.Write, FileShare.ReadWrite | FileShare.Delete, 4096);
        }

        /// <summary>Whether the file already holds the entry's bytes; any failure to compare counts as different.</summary>
        private static bool HasEqualContent(ZipArchiveEntry entry, string target)
        {
            try
            {
                var file = new FileInfo(target);
                if (!file.Exists || file.Length != entry.Length)
                    return false;
                using (Stream expected = entry.Open())
                using (var actual = new FileStream(target, FileMode.Open, FileAccess.Read, FileShare.ReadWrite | FileShare.Delete, COMPARE_CHUNK_SIZE))
                {
                    var a = new byte[COMPARE_CHUNK_SIZE];
                    var b = new byte[COMPARE_CHUNK_SIZE];
                    while (true)
                    {
                        int read = ReadFully(expected, a);
                        if (ReadFully(actual, b) != read)
                            return false;
                        if (read == 0)
                            return true;
                        for (int i = 0; i < read; i++)
                        {
                            if (a[i] != b[i])
                                return false;
                        }
                    }
                }
            }
            catch (Exception)
            {
                return false;
            }
        }

        private static int ReadFully(Stream stream, byte[] buffer)
        {
            int total = 0;
            while (total < buffer.Length)
            {
                int read = stream.Read(buffer, total, buffer.Length - total);
                if (read == 0)
                    break;
                total += read;
            }
            return total;
        }

        /// <summary>Renames a file that cannot be overwritten to a hidden "~name.stamp.MoveAside.Tmp" beside it.</summary>
        internal static void DoMoveAside(string path)
        {
            if (!File.Exists(path))
                return;
            string folder = Path.GetDirectoryName(path);
            string name = Path.GetFileName(path);
            string earlierPrefix = "~" + name + ".";
            foreach (string earlier in Directory.EnumerateFiles(folder))
            {
                string earlierName = Path.GetFileName(earlier);
                if (earlierName.StartsWith(earlierPrefix, StringComparison.OrdinalIgnoreCase)
                    && earlierName.EndsWith(MOVE_ASIDE_SUFFIX, StringComparison.OrdinalIgnoreCase))
                {
                    try
                    {
                        File.Delete(earlier);
                    }
                    catch (Exception)
                    {
                        // An earlier copy still in use stays; it only costs space.
                    }
                }
            }

            string stamp = DateTime.UtcNow.ToString("yyyy-MM-ddTHH-mm-ss,fffffff", CultureInfo.InvariantCulture);
            string suffix = name.EndsWith(MOVE_ASIDE_SUFFIX, StringComparison.OrdinalIgnoreCase) ? "" : MOVE_ASIDE_SUFFIX;
            string aside = Path.Combine(folder, "~" + name + "." + stamp + suffix);
            File.Move(path, aside);
            File.SetAttributes(aside, File.GetAttributes(aside) | FileAttributes.Hidden | FileAttributes.Temporary);
        }
    }
}
