using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Text;

namespace Quorvex.Launcher.Msil
{
    // Which pack filled the content folder. A length and a stamp can't tell a rebuilt file from the old one, so each
    // complete expansion leaves a marker named after its pack's identity: a start that finds its own pack's marker
    // trusts the files by length and stamp, any other start installs every file and removes the files that left the
    // pack.
    internal sealed partial class Expander
    {
        public const string PACK_MARKER_PREFIX = ".quorvex-pack-";

        private const ulong FNV_OFFSET_BASIS = 14695981039346656037UL;
        private const ulong FNV_PRIME = 1099511628211UL;
        private const uint LOCAL_HEADER_SIGNATURE = 0x04034b50;
        private const uint END_RECORD_SIGNATURE = 0x06054b50;
        private const uint ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
        private const uint DIRECTORY_RECORD_SIGNATURE = 0x02014b50;
        private const int END_RECORD_SIZE = 22;
        private const int ZIP64_LOCATOR_SIZE = 20;
        private const int LONGEST_COMMENT = 0xFFFF;

        /// <summary>
        /// A 64-bit FNV-1a digest, over 64-bit little-endian words (the last one filled up with zeros), of the pack's
        /// length and of its central directory and end record, where every entry's name, sizes and CRC-32 are; of the
        /// whole pack when its directory does not lie right before its end record. The native launcher computes the same.
        /// </summary>
        internal static ulong ComputePackIdentity(Stream pack)
        {
            long length = pack.Length;
            ulong hash = (FNV_OFFSET_BASIS ^ (uint)length) * FNV_PRIME;
            long start = FindDirectoryStart(pack, length);
            if (start == length)
                start = 0;
            pack.Position = start;
            // A multiple of 8, filled whole each time but the last.
            var buffer = new byte[65536];
            int read;
            while ((read = ReadFully(pack, buffer)) > 0)
            {
                int i = 0;
                for (; i + 8 <= read; i += 8)
                    hash = (hash ^ BitConverter.ToUInt64(buffer, i)) * FNV_PRIME;
                if (i < read)
                {
                    ulong word = 0;
                    for (int k = read - 1; k >= i; k--)
                        word = (word << 8) | buffer[k];
                    hash = (hash ^ word) * FNV_PRIME;
                }
                if (read < buffer.Length)
                    break;
            }
            pack.Position = 0;
            return hash;
        }

        private static long FindDirectoryStart(Stream pack, long length)
        {
            if (length < END_RECORD_SIZE)
                return length;
            var head = new byte[4];
            pack.Position = 0;
            if (ReadFully(pack, head) != 4 || PlainZipDirectory.ReadUInt32(head, 0) != LOCAL_HEADER_SIGNATURE)
                return length;
            int tailLength = (int)Math.Min(length, END_RECORD_SIZE + LONGEST_COMMENT + ZIP64_LOCATOR_SIZE);
            var tail = new byte[tailLength];
            pack.Position = length - tailLength;
            if (ReadFully(pack, tail) != tailLength)
                return length;
            long tailStart = length - tailLength;
            long lowest = Math.Max(0, length - END_RECORD_SIZE - LONGEST_COMMENT);
            for (long end = length - END_RECORD_SIZE; end >= lowest; end--)
            {
                int at = (int)(end - tailStart);
                if (PlainZipDirectory.ReadUInt32(tail, at) != END_RECORD_SIGNATURE)
                    continue;
                if (end >= ZIP64_LOCATOR_SIZE && at >= ZIP64_LOCATOR_SIZE && PlainZipDirectory.ReadUInt32(tail, at - ZIP64_LOCATOR_SIZE) == ZIP64_LOCATOR_SIGNATURE)
                    return length;
                uint directorySize = PlainZipDirectory.ReadUInt32(tail, at + 12);
                if (directorySize > end)
                    return length;
                if (directorySize > 0)
                {
                    if (directorySize < 4)
                        return length;
                    var signature = new byte[4];
                    pack.Position = end - directorySize;
                    if (ReadFully(pack, signature) != 4 || PlainZipDirectory.ReadUInt32(signature, 0) != DIRECTORY_RECORD_SIGNATURE)
                        return length;
                }
                return end - directorySize;
            }
            return length;
        }

        internal static string PackMarkerName(ulong identity)
        {
            return PACK_MARKER_PREFIX + identity.ToString("X16", CultureInfo.InvariantCulture);
        }

        private static bool IsPackMarkerName(string relativeName)
        {
            return relativeName.StartsWith(PACK_MARKER_PREFIX, StringComparison.Ordinal) && relativeName.IndexOf('\\') < 0;
        }

        /// <summary>
        /// After every file of the pack was installed, when another pack's marker was in the folder: removes each listed
        /// file the pack does not target (one that can't be removed is moved aside, hidden, under another name), then the
        /// other markers. Raises with the files that stay visible.
        /// </summary>
        private static void ExpandIfNeeded_UpdateFiles_RemoveOthers(string basePath, ICollection<string> listed, HashSet<string> usedNames, string marker,
            bool underWindows)
        {
            var errors = new List<string>();
            var otherMarkers = new List<string>();
            foreach (string name in listed)
            {
                if (usedNames.Contains(name) || string.Equals(name, marker, StringComparison.OrdinalIgnoreCase))
                    continue;
                if (IsPackMarkerName(name))
                {
                    otherMarkers.Add(name);
                    continue;
                }
                string path = Path.Combine(basePath, name.Replace('\\', Path.DirectorySeparatorChar));
                try
                {
                    RemoveFileNotItsTarget(path, underWindows);
                }
                catch (Exception)
                {
                    try
                    {
                        DoMoveAside(path);
                    }
                    catch (Exception ex)
                    {
                        errors.Add("The file “" + name + "” is no longer in the product content pack, but could not be removed. " + ex.Message);
                    }
                }
            }
            if (errors.Count > 0)
                throw new IOException(ComposeErrorSummary(errors));
            foreach (string name in otherMarkers)
                RemoveFileNotItsTarget(Path.Combine(basePath, name), underWindows);
        }

        /// <summary>
        /// Removes the file and never what it may lead to: under Wine a Unix link to a file lists as a plain file, and
        /// deleting it by name removes its target. The entry is first replaced by an empty file of this process (a
        /// rename replaces the entry itself).
        /// </summary>
        internal static void RemoveFileNotItsTarget(string path, bool underWindows)
        {
            if (underWindows)
            {
                string standIn = Path.Combine(Path.GetDirectoryName(path), ".~pm" + Guid.NewGuid().ToString("N") + ".tmp");
                new FileStream(standIn, FileMode.CreateNew, FileAccess.Write, FileShare.None).Dispose();
                if (!NativeMethods.MoveFileExW(standIn, path, NativeMethods.MOVEFILE_REPLACE_EXISTING))
                {
                    int error = System.Runtime.InteropServices.Marshal.GetLastWin32Error();
                    File.Delete(standIn);
                    throw new IOException(new System.ComponentModel.Win32Exception(error).Message);
                }
            }
            File.Delete(path);
        }

        /// <summary>The marker of a start that trusted the folder goes before its first write.</summary>
        private static void ExpandIfNeeded_UpdateFiles_RemoveMarker(string basePath, string marker, bool underWindows)
        {
            try
            {
                RemoveFileNotItsTarget(Path.Combine(basePath, marker), underWindows);
            }
            catch (FileNotFoundException)
            {
            }
        }

        /// <summary>Puts the pack's marker in place; without it the next start only installs every file again.</summary>
        private static void ExpandIfNeeded_UpdateFiles_WriteMarker(string basePath, string marker)
        {
            try
            {
                string path = Path.Combine(basePath, marker);
                new FileStream(path, FileMode.OpenOrCreate, FileAccess.Write, FileShare.ReadWrite | FileShare.Delete).Dispose();
                File.SetAttributes(path, FileAttributes.Hidden);
            }
            catch (Exception)
            {
            }
        }
    }
}
