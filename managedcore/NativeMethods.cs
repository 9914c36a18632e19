using System;
using System.Runtime.InteropServices;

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
