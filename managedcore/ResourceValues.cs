using System;
using System.Collections.Generic;
using System.ComponentModel;
using System.Globalization;
using System.IO;
using System.IO.Compression;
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
            ZipResourceSource zip = ZipResourceSource.TryOpen(entryFilePath);
            if (zip != null)
                m_sources.Add(zip);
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
            string text = Encoding.Unicode.GetString(bytes, 0, bytes.Length & ~1);
            int nul = text.IndexOf('\0');
            return nul < 0 ? text : text.Substring(0, nul);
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
                string what = string.Format(CultureInfo.InvariantCulture, "#{0}/#{1}", type, name);
                IntPtr data = NativeMethods.LoadResource(module, info);
                if (data == IntPtr.Zero)
                    throw new InvalidOperationException(string.Format(CultureInfo.InvariantCulture,
                        "Could not load the unmanaged resource “{0}” in the module “{2}” by its resource info. {1}", what, LastErrorText(), PROCESS_MODULE_NAME));
                IntPtr bytes = NativeMethods.LockResource(data);
                if (bytes == IntPtr.Zero)
                    throw new InvalidOperationException(string.Format(CultureInfo.InvariantCulture,
                        "Could not lock the unmanaged resource “{0}” in the module “{2}”. {1}", what, LastErrorText(), PROCESS_MODULE_NAME));
                long size = NativeMethods.SizeofResource(module, info);
                if (size < 0)
                    throw new InvalidOperationException(string.Format(CultureInfo.InvariantCulture,
                        "Could not query the unmanaged resource “{0}” in the module “{2}” for its size. The resulting value is negative. {1}", what, LastErrorText(), PROCESS_MODULE_NAME));
                var copy = new byte[size];
                Marshal.Copy(bytes, copy, 0, copy.Length);
                return new MemoryStream(copy, 0, copy.Length, false, true);
            }

            private static string LastErrorText()
            {
                return new Win32Exception(Marshal.GetLastWin32Error()).Message;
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

            /// <summary>The source over the file, or null when the file is missing or is not a ZIP archive.</summary>
            public static ZipResourceSource TryOpen(string path)
            {
                if (string.IsNullOrEmpty(path) || !File.Exists(path))
                    return null;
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
