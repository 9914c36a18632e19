using System;
using System.Collections.Generic;
using System.ComponentModel;
using System.Globalization;
using System.IO;
using System.IO.Compression;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

namespace Quorvex.Launcher.Msil
{
    /// <summary>Reads the launcher's resources from an ordered list of sources; the first that has a resource gives it.</summary>
    internal sealed class ResourceValues
    {
        public const int RT_RCDATA = 10;
        public const int IDR_PRODUCT_CONTENT = 666;
        public const int IDR_PRODUCT_VERSION_4 = 8765;
        public const int IDR_PRODUCT_NAME = 8766;
        public const int IDR_COMPANY_NAME = 8767;
        public const int IDR_PRODUCT_VERSION_SEMANTIC = 8769;
        public const int IDR_IDENTITY = 8770;

        /// <summary>One place resources can come from.</summary>
        internal interface IResourceSource
        {
            /// <summary>The resource as a read-only stream, or null when this source does not have it.</summary>
            Stream TryOpen(int type, int name);
        }

        private readonly List<IResourceSource> m_sources;

        /// <summary>The main module's resources (on Windows), then a ZIP archive at <paramref name="entryFilePath"/>.</summary>
        public ResourceValues(bool isRunningUnderWindows, string entryFilePath)
        {
            m_sources = new List<IResourceSource>();
            if (isRunningUnderWindows)
                m_sources.Add(new MainModuleResourceSource());
            StartupTiming.Mark("main module source made");
            ZipResourceSource zip = ZipResourceSource.TryOpen(entryFilePath, isRunningUnderWindows);
            if (zip != null)
                m_sources.Add(zip);
            StartupTiming.Mark("archive source looked for");
            ReadIdentity();
        }

        internal ResourceValues(IEnumerable<IResourceSource> sources)
        {
            m_sources = new List<IResourceSource>(sources);
            ReadIdentity();
        }

        public string ProductName { get; private set; }
        public string CompanyName { get; private set; }
        public string ProductVersion4 { get; private set; }
        public string ProductVersionSemantic { get; private set; }

        public Stream TryOpen(int type, int name)
        {
            foreach (IResourceSource source in m_sources)
            {
                Stream stream = source.TryOpen(type, name);
                if (stream != null)
                    return stream;
            }
            return null;
        }

        public byte[] TryGetBytes(int type, int name)
        {
            return TryGetBytes(type, name, long.MaxValue);
        }

        /// <summary>At most <paramref name="maxLength"/> bytes of the resource; null when it is missing.</summary>
        public byte[] TryGetBytes(int type, int name, long maxLength)
        {
            using (Stream stream = TryOpen(type, name))
            {
                if (stream == null)
                    return null;
                // A stream that knows its length (the main module's resources) is read in one piece.
                if (stream.CanSeek)
                {
                    var bytes = new byte[Math.Min(stream.Length - stream.Position, maxLength)];
                    int filled = 0, got;
                    while (filled < bytes.Length && (got = stream.Read(bytes, filled, bytes.Length - filled)) > 0)
                        filled += got;
                    // A stream that ends early gives what it had; Array.Resize keeps a full array as it is.
                    Array.Resize(ref bytes, filled);
                    return bytes;
                }
                var copy = new MemoryStream();
                var buffer = new byte[81920];
                int read;
                while (copy.Length < maxLength && (read = stream.Read(buffer, 0, (int)Math.Min(buffer.Length, maxLength - copy.Length))) > 0)
                    copy.Write(buffer, 0, read);
                return copy.ToArray();
            }
        }

        /// <summary>A text resource, UTF-16LE up to its first NUL as the native launcher reads it; null when it is missing.</summary>
        public string TryGetText(int name)
        {
            byte[] bytes = TryGetBytes(RT_RCDATA, name);
            if (bytes == null)
                return null;
            // Decoded here as the runtime's UTF-16 decoder does it (a lone surrogate becomes U+FFFD, a lone
            // trailing byte is dropped): making that decoder ready costs a start several milliseconds, for
            // texts a few characters long.
            int count = bytes.Length / 2;
            var units = new char[count];
            int length = 0;
            for (int i = 0; i < count; i++)
            {
                char unit = Utf16Unit(bytes, i);
                if (unit == '\0')
                    break;
                if (char.IsHighSurrogate(unit) && i + 1 < count && char.IsLowSurrogate(Utf16Unit(bytes, i + 1)))
                {
                    units[length++] = unit;
                    units[length++] = Utf16Unit(bytes, ++i);
                    continue;
                }
                units[length++] = char.IsSurrogate(unit) ? '\uFFFD' : unit;
            }
            return new string(units, 0, length);
        }

        private static char Utf16Unit(byte[] bytes, int index)
        {
            return (char)(bytes[2 * index] | bytes[2 * index + 1] << 8);
        }

        private void ReadIdentity()
        {
            ProductName = TryGetText(IDR_PRODUCT_NAME);
            CompanyName = TryGetText(IDR_COMPANY_NAME);
            ProductVersion4 = TryGetText(IDR_PRODUCT_VERSION_4);
            ProductVersionSemantic = TryGetText(IDR_PRODUCT_VERSION_SEMANTIC);
        }

        /// <summary>The resources linked into the launcher executable, the process's main module.</summary>
        private sealed class MainModuleResourceSource : IResourceSource
        {
            private const string PROCESS_MODULE_NAME = "<PROCESS>";

            public Stream TryOpen(int type, int name)
            {
                IntPtr module = NativeMethods.GetModuleHandleW(null);
                IntPtr info = NativeMethods.FindResourceW(module, new IntPtr(name), new IntPtr(type));
                if (info == IntPtr.Zero)
                    return null;
                IntPtr data = NativeMethods.LoadResource(module, info);
                if (data == IntPtr.Zero)
                    throw Failure("Could not load the unmanaged resource “{0}” in the module “{2}” by its resource info. {1}", type, name);
                IntPtr bytes = NativeMethods.LockResource(data);
                if (bytes == IntPtr.Zero)
                    throw Failure("Could not lock the unmanaged resource “{0}” in the module “{2}”. {1}", type, name);
                long size = NativeMethods.SizeofResource(module, info);
                if (size < 0)
                    throw Failure("Could not query the unmanaged resource “{0}” in the module “{2}” for its size. The resulting value is negative. {1}", type, name);
                // Read where the image maps it: a copy would cost a start the whole pack in memory, and touch all of it.
                return new MappedResourceStream(new MappedResourceBuffer(bytes, size), size);
            }

            // The texts are made only for a failure: formatting costs a start-up time.
            private static Exception Failure(string format, int type, int name)
            {
                string error = LastErrorText();
                string what = string.Format(CultureInfo.InvariantCulture, "#{0}/#{1}", type, name);
                return new InvalidOperationException(string.Format(CultureInfo.InvariantCulture, format, what, error, PROCESS_MODULE_NAME));
            }

            private static string LastErrorText()
            {
                return new Win32Exception(Marshal.GetLastWin32Error()).Message;
            }
        }

        /// <summary>The bytes of a resource of the main module, mapped for the life of the process: nothing to release.</summary>
        private sealed class MappedResourceBuffer : SafeBuffer
        {
            public MappedResourceBuffer(IntPtr bytes, long size)
                : base(false)
            {
                SetHandle(bytes);
                Initialize((ulong)size);
            }

            protected override bool ReleaseHandle()
            {
                return true;
            }
        }

        /// <summary>A read-only stream over a mapped resource, and more of them over the same bytes for other threads.</summary>
        internal sealed class MappedResourceStream : UnmanagedMemoryStream
        {
            private readonly SafeBuffer m_buffer;
            private readonly long m_size;

            public MappedResourceStream(SafeBuffer buffer, long size)
                : base(buffer, 0, size, FileAccess.Read)
            {
                m_buffer = buffer;
                m_size = size;
            }

            /// <summary>Another stream over the same bytes, with a position of its own.</summary>
            public Stream OpenView()
            {
                return new MappedResourceStream(m_buffer, m_size);
            }
        }

        /// <summary>A ZIP archive carrying the resources as entries "Resources/{type}/{name}", for a launch without a native executable.</summary>
        internal sealed class ZipResourceSource : IResourceSource
        {
            private readonly string m_path;
            private readonly Dictionary<string, string> m_entryNames;

            private ZipResourceSource(string path, Dictionary<string, string> entryNames)
            {
                m_path = path;
                m_entryNames = entryNames;
            }

            // An archive ends with its end-of-central-directory record: 22 bytes that start with "PK\x05\x06", then a comment.
            private const int END_OF_CENTRAL_DIRECTORY_SIZE = 22;
            private const int SEARCH_CHUNK = 65536;

            /// <summary>
            /// The source over the file, or null when the file is missing or is not a ZIP archive; the file is read
            /// through Windows itself when <paramref name="underWindows"/>.
            /// </summary>
            public static ZipResourceSource TryOpen(string path, bool underWindows)
            {
                // A missing file is the open's IOException below: asking first would cost a start the file
                // system's first use twice.
                if (string.IsNullOrEmpty(path))
                    return null;
                try
                {
                    // A launcher executable is rarely an archive: the runtime's reader (and the exception it
                    // throws) is asked only about a file whose record it would not refuse at once.
                    if (!MayBeZipArchive(path, underWindows))
                        return null;
                }
                catch (IOException)
                {
                    return null;
                }
                catch (UnauthorizedAccessException)
                {
                    return null;
                }
                return TryReadEntryNames(path);
            }

            // Apart from TryOpen: compiling a method that names the archive reader's types loads its assemblies
            // (System.IO.Compression and System), which a launcher that is no archive never needs.
            [MethodImpl(MethodImplOptions.NoInlining)]
            private static ZipResourceSource TryReadEntryNames(string path)
            {
                try
                {
                    using (ZipArchive archive = OpenArchive(path))
                    {
                        var names = new Dictionary<string, string>(StringComparer.InvariantCultureIgnoreCase);
                        foreach (ZipArchiveEntry entry in archive.Entries)
                        {
                            if (!names.ContainsKey(entry.FullName))
                                names.Add(entry.FullName, entry.FullName);
                        }
                        return new ZipResourceSource(path, names);
                    }
                }
                catch (InvalidDataException)
                {
                    return null;
                }
                catch (IOException)
                {
                    return null;
                }
                catch (UnauthorizedAccessException)
                {
                    return null;
                }
            }

            /// <summary>
            /// Whether the file may be a ZIP archive the runtime's reader opens: false only when the record that reader
            /// takes fails the checks it makes before it reads the directory, or when there is no record at all.
            /// </summary>
            internal static bool MayBeZipArchive(string path, bool underWindows)
            {
                using (Win32Files.RandomAccessFile file = Win32Files.RandomAccessFile.Open(path, underWindows))
                {
                    long start = FindEndOfCentralDirectory(file);
                    if (start < 0)
                        return false;
                    var record = new byte[END_OF_CENTRAL_DIRECTORY_SIZE];
                    return file.ReadAt(start, record, record.Length) && MayBeEndOfCentralDirectory(record, file.Length);
                }
            }

            // The reader searches backwards from the end for the last signature with room for a whole record after it.
            private static long FindEndOfCentralDirectory(Win32Files.RandomAccessFile file)
            {
                var chunk = new byte[SEARCH_CHUNK];
                long stop = file.Length - END_OF_CENTRAL_DIRECTORY_SIZE + 4;
                while (stop >= 4)
                {
                    long start = Math.Max(0, stop - SEARCH_CHUNK);
                    int count = (int)(stop - start);
                    if (!file.ReadAt(start, chunk, count))
                        return -1;
                    // Byte by byte: the signature as one block of data in this assembly would itself look like a record.
                    for (int i = count - 4; i >= 0; --i)
                    {
                        if (chunk[i] == 0x50 && chunk[i + 1] == 0x4B && chunk[i + 2] == 0x05 && chunk[i + 3] == 0x06)
                            return start + i;
                    }
                    if (start == 0)
                        break;
                    // The chunks overlap by three bytes, so that a signature across their border is seen.
                    stop = start + 3;
                }
                return -1;
            }

            // The reader refuses a record whose disk numbers differ or whose two entry counts differ, and one whose
            // directory starts past the end of the file. A record with ZIP64 marks is left to the reader, whose ZIP64
            // record may give other values. Signature bytes that happen to lie in other data (the managed core's own
            // code holds them) fail these checks.
            private static bool MayBeEndOfCentralDirectory(byte[] record, long fileLength)
            {
                int disk = PlainZipDirectory.ReadUInt16(record, 4);
                int directoryDisk = PlainZipDirectory.ReadUInt16(record, 6);
                int entriesOnDisk = PlainZipDirectory.ReadUInt16(record, 8);
                int entries = PlainZipDirectory.ReadUInt16(record, 10);
                uint directoryOffset = PlainZipDirectory.ReadUInt32(record, 16);
                if (disk == 0xFFFF || directoryDisk == 0xFFFF || entriesOnDisk == 0xFFFF || entries == 0xFFFF || directoryOffset == 0xFFFFFFFF)
                    return true;
                return disk == directoryDisk && entriesOnDisk == entries && directoryOffset <= fileLength;
            }

            private static ZipArchive OpenArchive(string path)
            {
                var file = new FileStream(path, FileMode.Open, FileAccess.Read, FileShare.ReadWrite | FileShare.Delete);
                try
                {
                    return new ZipArchive(file, ZipArchiveMode.Read, false);
                }
                catch
                {
                    file.Dispose();
                    throw;
                }
            }

            public Stream TryOpen(int type, int name)
            {
                string entryName;
                string wanted = string.Format(CultureInfo.InvariantCulture, "Resources/{0}/{1}", type, name);
                if (!m_entryNames.TryGetValue(wanted, out entryName))
                    return null;
                // Decompressed as it is read, so that a reader that needs only the start reads only that.
                ZipArchive archive = OpenArchive(m_path);
                try
                {
                    return new ArchiveEntryStream(archive, archive.GetEntry(entryName).Open());
                }
                catch
                {
                    archive.Dispose();
                    throw;
                }
            }
        }

        /// <summary>An entry's decompressing stream that closes its archive with it.</summary>
        private sealed class ArchiveEntryStream : Stream
        {
            private readonly ZipArchive m_archive;
            private readonly Stream m_entry;

            public ArchiveEntryStream(ZipArchive archive, Stream entry)
            {
                m_archive = archive;
                m_entry = entry;
            }

            public override bool CanRead { get { return true; } }
            public override bool CanSeek { get { return false; } }
            public override bool CanWrite { get { return false; } }
            public override long Length { get { throw new NotSupportedException(); } }

            public override long Position
            {
                get { throw new NotSupportedException(); }
                set { throw new NotSupportedException(); }
            }

            public override int Read(byte[] buffer, int offset, int count)
            {
                return m_entry.Read(buffer, offset, count);
            }

            public override void Flush()
            {
            }

            public override long Seek(long offset, SeekOrigin origin)
            {
                throw new NotSupportedException();
            }

            public override void SetLength(long value)
            {
                throw new NotSupportedException();
            }

            public override void Write(byte[] buffer, int offset, int count)
            {
                throw new NotSupportedException();
            }

            protected override void Dispose(bool disposing)
            {
                if (disposing)
                {
                    m_entry.Dispose();
                    m_archive.Dispose();
                }
                base.Dispose(disposing);
            }
        }
    }
}
