using System;
using System.Runtime.InteropServices;
using Microsoft.Win32.SafeHandles;

namespace Quorvex.Launcher.Msil
{
    /// <summary>The Win32 functions the managed core calls; used only when running under Windows.</summary>
    internal static class NativeMethods
    {
        internal const int STD_INPUT_HANDLE = -10;
        internal const int STD_OUTPUT_HANDLE = -11;
        internal const uint WAIT_OBJECT_0 = 0;
        internal const ushort KEY_EVENT = 1;
        internal const uint MB_ICONERROR = 0x10;
        internal const uint MB_YESNO_ICONWARNING_DEFBUTTON2 = 0x4 | 0x30 | 0x100;
        internal const int IDYES = 6;
        internal const int ERROR_INSUFFICIENT_BUFFER = 122;
        internal const int UOI_FLAGS = 1;
        internal const uint WSF_VISIBLE = 1;

        internal static readonly IntPtr INVALID_HANDLE_VALUE = new IntPtr(-1);

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        internal static extern IntPtr GetModuleHandleW(string moduleName);

        // The file questions of a start, asked of Windows directly (Win32Files).
        internal const uint GENERIC_READ = 0x80000000;
        internal const uint FILE_SHARE_ALL = 0x1 | 0x2 | 0x4;
        internal const uint OPEN_EXISTING = 3;
        internal const uint FILE_ATTRIBUTE_DIRECTORY = 0x10;
        internal const uint FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
        internal const uint INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
        internal const int FIND_EX_INFO_STANDARD = 0;
        internal const int FIND_EX_SEARCH_NAME_MATCH = 0;
        internal const int ERROR_FILE_NOT_FOUND = 2;
        internal const int ERROR_PATH_NOT_FOUND = 3;
        internal const int ERROR_NO_MORE_FILES = 18;

        // The times are FILETIMEs, two 32-bit halves on a 4-byte boundary: packed at 4, a long lies where they do.
        [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Unicode, Pack = 4)]
        internal struct WIN32_FIND_DATAW
        {
            public uint dwFileAttributes;
            public long ftCreationTime;
            public long ftLastAccessTime;
            public long ftLastWriteTime;
            public uint nFileSizeHigh;
            public uint nFileSizeLow;
            public uint dwReserved0;
            public uint dwReserved1;
            [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 260)]
            public string cFileName;
            [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 14)]
            public string cAlternateFileName;
        }

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        internal static extern SafeFileHandle CreateFileW(string fileName, uint access, uint share, IntPtr security, uint creation, uint flags, IntPtr template);

        internal const uint MOVEFILE_REPLACE_EXISTING = 0x1;

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        internal static extern bool MoveFileExW(string existingFileName, string newFileName, uint flags);

        [DllImport("kernel32.dll", SetLastError = true)]
        internal static extern bool GetFileSizeEx(SafeFileHandle file, out long size);

        [DllImport("kernel32.dll", SetLastError = true)]
        internal static extern bool SetFilePointerEx(SafeFileHandle file, long distance, out long position, uint method);

        [DllImport("kernel32.dll", SetLastError = true)]
        internal static extern bool ReadFile(SafeFileHandle file, [Out] byte[] buffer, int count, out int read, IntPtr overlapped);

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        internal static extern uint GetFileAttributesW(string fileName);

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        internal static extern IntPtr FindFirstFileExW(string fileName, int infoLevel, out WIN32_FIND_DATAW data, int searchOp, IntPtr filter, int flags);

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        internal static extern bool FindNextFileW(IntPtr find, out WIN32_FIND_DATAW data);

        [DllImport("kernel32.dll")]
        internal static extern bool FindClose(IntPtr find);

#if QUOR_STARTUP_TIMING
        [DllImport("kernel32.dll")]
        internal static extern bool QueryPerformanceCounter(out long count);
#endif

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        internal static extern uint GetModuleFileNameW(IntPtr module, [Out] char[] fileName, uint size);

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        internal static extern IntPtr FindResourceW(IntPtr module, IntPtr name, IntPtr type);

        [DllImport("kernel32.dll", SetLastError = true)]
        internal static extern IntPtr LoadResource(IntPtr module, IntPtr resourceInfo);

        [DllImport("kernel32.dll", SetLastError = true)]
        internal static extern IntPtr LockResource(IntPtr resourceData);

        [DllImport("kernel32.dll", SetLastError = true)]
        internal static extern uint SizeofResource(IntPtr module, IntPtr resourceInfo);

        [DllImport("kernel32.dll", SetLastError = true)]
        internal static extern IntPtr GetStdHandle(int which);

        [DllImport("kernel32.dll", SetLastError = true)]
        internal static extern bool GetConsoleMode(IntPtr console, out uint mode);

        [DllImport("kernel32.dll", SetLastError = true)]
        internal static extern IntPtr GetConsoleWindow();

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        internal static extern bool WriteConsoleW(IntPtr console, string text, uint count, out uint written, IntPtr reserved);

        [DllImport("kernel32.dll", SetLastError = true)]
        internal static extern bool WriteFile(IntPtr file, byte[] buffer, uint count, out uint written, IntPtr overlapped);

        [DllImport("kernel32.dll", SetLastError = true)]
        internal static extern bool FlushConsoleInputBuffer(IntPtr console);

        [DllImport("kernel32.dll", SetLastError = true)]
        internal static extern uint WaitForSingleObject(IntPtr handle, uint milliseconds);

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        internal static extern bool PeekConsoleInputW(IntPtr console, [Out] INPUT_RECORD[] buffer, uint length, out uint read);

        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        internal static extern bool ReadConsoleInputW(IntPtr console, [Out] INPUT_RECORD[] buffer, uint length, out uint read);

        [DllImport("user32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        internal static extern int MessageBoxW(IntPtr owner, string text, string caption, uint type);

        [DllImport("user32.dll", SetLastError = true)]
        internal static extern IntPtr GetProcessWindowStation();

        [DllImport("user32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        internal static extern bool GetUserObjectInformationW(IntPtr userObject, int index, out USEROBJECTFLAGS info, uint length, out uint needed);

        [DllImport("user32.dll", SetLastError = true)]
        internal static extern bool PostMessageW(IntPtr window, uint message, IntPtr wParam, IntPtr lParam);

        [StructLayout(LayoutKind.Sequential)]
        internal struct USEROBJECTFLAGS
        {
            public int fInherit;
            public int fReserved;
            public uint dwFlags;
        }

        /// <summary>The leading part of a console input record: the event type and, for a key event, its key-down flag.</summary>
        [StructLayout(LayoutKind.Explicit, Size = 20)]
        internal struct INPUT_RECORD
        {
            [FieldOffset(0)] public ushort EventType;
            [FieldOffset(4)] public int KeyDown;
        }
    }
}
