using System;
using System.Collections.Generic;
using System.ComponentModel;
using System.IO;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using Microsoft.Win32.SafeHandles;

namespace Quorvex.Launcher.Msil
{
    /// <summary>One file found by a listing: its full path, attributes, length and last write time (UTC).</summary>
    internal struct ListedFile
    {
        public string FullName;
        public FileAttributes Attributes;
        public long Length;
        public DateTime LastWriteTimeUtc;
    }

    /// <summary>
    /// The file questions of a start asked of Windows directly: whether a file exists, reading a file at an offset,
    /// and listing a folder. They answer as the runtime's file classes do, whose first use costs a start tens of
    /// milliseconds on Mono; off Windows those classes answer instead.
    /// </summary>
    internal static class Win32Files
    {
        /// <summary>Whether the path names an existing file (not a folder), as File.Exists answers: false for any failure.</summary>
        public static bool FileExists(string path, bool underWindows)
        {
            if (!underWindows)
                return File.Exists(path);
            if (string.IsNullOrEmpty(path))
                return false;
            uint attributes = NativeMethods.GetFileAttributesW(path);
            return attributes != NativeMethods.INVALID_FILE_ATTRIBUTES && (attributes & NativeMethods.FILE_ATTRIBUTE_DIRECTORY) == 0;
        }

        /// <summary>
        /// The entries of one folder, "." and ".." left out. A folder that cannot be listed raises an IOException
        /// (a missing one a DirectoryNotFoundException), as the runtime's enumeration does.
        /// </summary>
        public static IEnumerable<ListedFile> ListFolder(string folder, bool underWindows)
        {
            return underWindows ? ListFolderOfWindows(folder) : ListFolderOfRuntime(folder);
        }

        private static IEnumerable<ListedFile> ListFolderOfRuntime(string folder)
        {
            foreach (FileSystemInfo item in new DirectoryInfo(folder).EnumerateFileSystemInfos())
            {
                var file = item as FileInfo;
                yield return new ListedFile
                {
                    FullName = item.FullName,
                    Attributes = item.Attributes,
                    Length = file != null ? file.Length : 0,
                    LastWriteTimeUtc = item.LastWriteTimeUtc,
                };
            }
        }

        private static IEnumerable<ListedFile> ListFolderOfWindows(string folder)
        {
            NativeMethods.WIN32_FIND_DATAW data;
            // The standard level without flags: the basic level and large fetches came with Windows 7, and the
            // launcher runs from Windows Vista on.
            IntPtr find = NativeMethods.FindFirstFileExW(Path.Combine(folder, "*"), NativeMethods.FIND_EX_INFO_STANDARD, out data,
                NativeMethods.FIND_EX_SEARCH_NAME_MATCH, IntPtr.Zero, 0);
            if (find == NativeMethods.INVALID_HANDLE_VALUE)
            {
                int error = Marshal.GetLastWin32Error();
                if (error == NativeMethods.ERROR_FILE_NOT_FOUND)
                    yield break;
                throw ListingFailure(folder, error);
            }
            try
            {
                do
                {
                    if (data.cFileName == "." || data.cFileName == "..")
                        continue;
                    yield return new ListedFile
                    {
                        FullName = Path.Combine(folder, data.cFileName),
                        Attributes = (FileAttributes)data.dwFileAttributes,
                        Length = (long)data.nFileSizeHigh << 32 | data.nFileSizeLow,
                        LastWriteTimeUtc = DateTime.FromFileTimeUtc(data.ftLastWriteTime),
                    };
                }
                while (NativeMethods.FindNextFileW(find, out data));
                int last = Marshal.GetLastWin32Error();
                if (last != NativeMethods.ERROR_NO_MORE_FILES)
                    throw ListingFailure(folder, last);
            }
            finally
            {
                NativeMethods.FindClose(find);
            }
        }

        // Apart from the listing: the system error's type lives in System.dll, which a listing that succeeds never loads.
        [MethodImpl(MethodImplOptions.NoInlining)]
        private static Exception ListingFailure(string folder, int error)
        {
            string text = "Could not list the folder “" + folder + "”. " + new Win32Exception(error).Message;
            return error == NativeMethods.ERROR_PATH_NOT_FOUND ? new DirectoryNotFoundException(text) : new IOException(text);
        }

        /// <summary>A file open for reading at any offset, all sharing allowed.</summary>
        internal sealed class RandomAccessFile : IDisposable
        {
            private readonly SafeFileHandle m_handle;
            private readonly FileStream m_stream;

            private RandomAccessFile(SafeFileHandle handle, FileStream stream, long length)
            {
                m_handle = handle;
                m_stream = stream;
                Length = length;
            }

            public long Length { get; private set; }

            /// <summary>The file, or an IOException (a FileNotFoundException when it is missing) as FileStream raises one.</summary>
            public static RandomAccessFile Open(string path, bool underWindows)
            {
                if (!underWindows)
                {
                    var stream = new FileStream(path, FileMode.Open, FileAccess.Read, FileShare.ReadWrite | FileShare.Delete);
                    return new RandomAccessFile(null, stream, stream.Length);
                }
                SafeFileHandle handle = NativeMethods.CreateFileW(path, NativeMethods.GENERIC_READ, NativeMethods.FILE_SHARE_ALL, IntPtr.Zero,
                    NativeMethods.OPEN_EXISTING, 0, IntPtr.Zero);
                if (handle.IsInvalid)
                    throw OpenFailure(path, Marshal.GetLastWin32Error());
                long length;
                if (!NativeMethods.GetFileSizeEx(handle, out length))
                {
                    int error = Marshal.GetLastWin32Error();
                    handle.Dispose();
                    throw OpenFailure(path, error);
                }
                return new RandomAccessFile(handle, null, length);
            }

            /// <summary>Reads exactly <paramref name="count"/> bytes at <paramref name="offset"/> into the start of
            /// <paramref name="buffer"/>; false when the file ends before.</summary>
            public bool ReadAt(long offset, byte[] buffer, int count)
            {
                int filled = 0;
                if (m_stream != null)
                {
                    m_stream.Seek(offset, SeekOrigin.Begin);
                    int got;
                    while (filled < count && (got = m_stream.Read(buffer, filled, count - filled)) > 0)
                        filled += got;
                    return filled == count;
                }
                long position;
                int read;
                if (!NativeMethods.SetFilePointerEx(m_handle, offset, out position, 0) ||
                    !NativeMethods.ReadFile(m_handle, buffer, count, out read, IntPtr.Zero))
                    throw ReadFailure(offset);
                // A file mostly gives all at once; the rest of a short read goes through a second buffer.
                for (filled = read; filled < count && read > 0; filled += read)
                {
                    var rest = new byte[count - filled];
                    if (!NativeMethods.ReadFile(m_handle, rest, rest.Length, out read, IntPtr.Zero))
                        throw ReadFailure(offset);
                    Buffer.BlockCopy(rest, 0, buffer, filled, read);
                }
                return filled == count;
            }

            private static Exception ReadFailure(long offset)
            {
                return new IOException("Could not read the file at byte " + offset + ".", Marshal.GetHRForLastWin32Error());
            }

            public void Dispose()
            {
                if (m_stream != null)
                    m_stream.Dispose();
                if (m_handle != null)
                    m_handle.Dispose();
            }

            [MethodImpl(MethodImplOptions.NoInlining)]
            private static Exception OpenFailure(string path, int error)
            {
                string text = "Could not open the file “" + path + "”. " + new Win32Exception(error).Message;
                return error == NativeMethods.ERROR_FILE_NOT_FOUND || error == NativeMethods.ERROR_PATH_NOT_FOUND ? new FileNotFoundException(text, path) : new IOException(text);
            }
        }
    }
}
