using System;
using System.Collections.Generic;
using System.ComponentModel;
using System.IO;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Quorvex.Launcher.Msil
{
    /// <summary>The launch environment of one run: identity, command line, flags and the message writer.</summary>
    internal sealed class CEnvironment
    {
        private readonly NativeLauncherExternalContext _extctx;
        private readonly bool m_IsInteractive;
        private readonly bool m_IsNoSplash;
        private readonly bool m_IsWaitForAnyKey;

        public CEnvironment(IEnumerable<string> arguments, NativeLauncherExternalContext context)
            : this(arguments, context, null)
        {
        }

        /// <summary>The environment over the given resources; null reads the launcher's own.</summary>
        internal CEnvironment(IEnumerable<string> arguments, NativeLauncherExternalContext context, ResourceValues resources)
        {
            IsRunningUnderWindows = IsWindowsPlatform(Environment.OSVersion.Platform);
            _extctx = context;
            StartupTiming.Mark("platform read");
            ResourceValues = resources ?? new ResourceValues(IsRunningUnderWindows, GetEntryFilePath());
            StartupTiming.Mark("resources read");

            var commandLineErrors = new List<string>();
            CommandLine = new CommandLine(arguments, ResourceValues, commandLineErrors);
            StartupTiming.Mark("command line parsed");

            m_IsInteractive = IsWindowStationVisible() && !CommandLine.ContainsKey("NonInteractive");
            m_IsNoSplash = CommandLine.ContainsKey("NoSplash");
            m_IsWaitForAnyKey = CommandLine.ContainsKey("WaitForAnyKey");
            StartupTiming.Mark("flags read");

            // The native launcher's defaults, so that both halves name the product alike; only a
            // missing version differs (1.0.0.0 here, 0.0.0.0 there).
            CompanyName = string.IsNullOrEmpty(ResourceValues.CompanyName) ? "Quorvex" : ResourceValues.CompanyName;
            ProductName = string.IsNullOrEmpty(ResourceValues.ProductName) ? "Launcher" : ResourceValues.ProductName;
            ProductVersion = ResourceValues.ProductVersion4 == null ? new Version4(1, 0, 0, 0) : Version4.Parse(ResourceValues.ProductVersion4);
            ProductSemVersion = ResourceValues.ProductVersionSemantic ?? ProductVersion.ToString();
            CompanyAndProductName = CompanyName + " " + ProductName;

            StartupTiming.Mark("identity made");
            Message = new Message(this);
            foreach (string error in commandLineErrors)
                Message.ShowError(error, "Reading Command Line");
        }

        public bool IsRunningUnderWindows { get; private set; }
        public ResourceValues ResourceValues { get; private set; }
        public CommandLine CommandLine { get; private set; }
        public string CompanyName { get; private set; }
        public string ProductName { get; private set; }
        public Version4 ProductVersion { get; private set; }
        public string ProductSemVersion { get; private set; }
        public string CompanyAndProductName { get; private set; }
        public Message Message { get; private set; }

        public bool IsInteractive
        {
            get { return m_IsInteractive; }
        }

        public bool IsNoSplash
        {
            get { return m_IsNoSplash; }
        }

        public bool ShouldWaitForAnyKeyAtExit
        {
            get { return m_IsWaitForAnyKey; }
        }

        /// <summary>On Windows, whether the process has no console window; elsewhere the console is always there.</summary>
        public bool IsNoConsole
        {
            get { return IsRunningUnderWindows && NativeMethods.GetConsoleWindow() == IntPtr.Zero; }
        }

        public static bool IsRunningOnMono
        {
            get { return Type.GetType("Mono.Runtime") != null; }
        }

        public bool get_IsNativeToManagedTransitioned()
        {
            return _extctx != null;
        }

        public NativeLauncherExternalContext get_NativeToManagedTransitionContext()
        {
            if (_extctx == null)
                throw new InvalidOperationException("The NativeToManagedTransitionContext is not available because the launcher execution has not been transitioned from the native context, but has originated as a managed run.");
            return _extctx;
        }

        public IntPtr TryGetSplashHwnd()
        {
            return _extctx == null ? IntPtr.Zero : _extctx.SplashScreenHwnd;
        }

        /// <summary>The full local path of the managed core's own file.</summary>
        public static string GetOwnPath()
        {
            try
            {
                Assembly own = typeof(CEnvironment).Assembly;
                string path = own.Location;
                if (string.IsNullOrEmpty(path))
                    path = new Uri(own.CodeBase).LocalPath;
                return Path.GetFullPath(path);
            }
            catch (Exception ex)
            {
                throw new InvalidOperationException("Could not determine the file path to the entry point executable file. " + ex.Message, ex);
            }
        }

        /// <summary>
        /// Whether the process's window station is visible, the test the .NET Framework's user-interactive flag makes;
        /// asked here because Mono answers that flag with a constant false. Any failure, and a system without user32
        /// (Mono off Windows), counts as not interactive, as on the native side.
        /// </summary>
        internal static bool IsWindowStationVisible()
        {
            try
            {
                IntPtr station = NativeMethods.GetProcessWindowStation();
                if (station == IntPtr.Zero)
                    return false;
                NativeMethods.USEROBJECTFLAGS flags;
                uint needed;
                if (!NativeMethods.GetUserObjectInformationW(station, NativeMethods.UOI_FLAGS, out flags,
                        (uint)Marshal.SizeOf(typeof(NativeMethods.USEROBJECTFLAGS)), out needed))
                    return false;
                return (flags.dwFlags & NativeMethods.WSF_VISIBLE) != 0;
            }
            catch (DllNotFoundException)
            {
                return false;
            }
            catch (EntryPointNotFoundException)
            {
                return false;
            }
        }

        internal static bool IsWindowsPlatform(PlatformID platform)
        {
            return platform == PlatformID.Win32S || platform == PlatformID.Win32Windows
                || platform == PlatformID.Win32NT || platform == PlatformID.WinCE;
        }

        // On Windows the resources travel in the launcher executable; a standalone core carries them itself.
        private string GetEntryFilePath()
        {
            return IsRunningUnderWindows ? GetMainModuleFileName() : GetOwnPath();
        }

        /// <summary>The file of the process's main module, as the system names it.</summary>
        // Asked of the system directly: the runtime's Process.MainModule lists every module of the
        // process with its version information first, which costs a start-up tens of milliseconds.
        internal static string GetMainModuleFileName()
        {
            for (int room = 260; room <= 65536; room *= 2)
            {
                var buffer = new char[room];
                uint length = NativeMethods.GetModuleFileNameW(IntPtr.Zero, buffer, (uint)room);
                if (length == 0)
                    throw ModuleFileNameFailure(Marshal.GetLastWin32Error());
                if (length < room)
                    return new string(buffer, 0, (int)length);
            }
            throw ModuleFileNameFailure(NativeMethods.ERROR_INSUFFICIENT_BUFFER);
        }

        // Apart from its caller: the system error's type lives in System.dll, which a start that succeeds never loads.
        [MethodImpl(MethodImplOptions.NoInlining)]
        private static Exception ModuleFileNameFailure(int error)
        {
            return new Win32Exception(error);
        }
    }
}
