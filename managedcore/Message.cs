using System;
using System.Diagnostics;
using System.Globalization;
using System.Runtime.InteropServices;

namespace Quorvex.Launcher.Msil
{
    /// <summary>What the standard output (or input) of the process is.</summary>
    internal enum StdHandleType
    {
        NotInitialized = 0,
        None = 1,
        WinntConsole = 2,
        WinntRedirectedToFile = 3,
        /// <summary>Not on Windows: the runtime's console writer does the work.</summary>
        Netfx = 4,
    }

    /// <summary>Every message of the managed core: message boxes in an interactive launch, "Error: " lines otherwise.</summary>
    internal sealed class Message
    {
        public const string CONSOLE_NEWLINE = "\n";
        public const string FILE_NEWLINE = "\r\n";
        public const string MESSAGE_CAPTION_SEPARATOR = " \u2014 ";
        public const string MESSAGE_CAPTION_SUFFIX = "Loading";
        public const int E_FAIL = unchecked((int)0x80004005);

        private readonly CEnvironment m_environment;
        private StdHandleType m_stdOutType = StdHandleType.NotInitialized;
        private IntPtr m_stdOut = IntPtr.Zero;
        private StdHandleType m_stdInType = StdHandleType.NotInitialized;
        private IntPtr m_stdIn = IntPtr.Zero;

        public Message(CEnvironment environment)
        {
            m_environment = environment;
        }

        public StdHandleType StdOutType
        {
            get { return m_stdOutType; }
        }

        public string MakeCaption(string suffix)
        {
            return m_environment.CompanyAndProductName + MESSAGE_CAPTION_SEPARATOR + suffix;
        }

        public void ShowError(string text, string suffix)
        {
            if (m_environment.IsNoConsole && m_environment.IsInteractive)
            {
                NativeMethods.MessageBoxW(m_environment.TryGetSplashHwnd(), text, MakeCaption(suffix), NativeMethods.MB_ICONERROR);
                return;
            }
            ConsoleWrite("Error: ");
            ConsoleWriteLine(text);
        }

        public int ShowError(int hr, string text, string suffix)
        {
            ShowError(ComposeHresultText(hr, text), suffix);
            return hr;
        }

        public int ShowError(Exception error, string text, string suffix)
        {
            int hr = GetHresult(error);
            ShowError(text + Environment.NewLine + DescribeError(error), suffix);
            return hr;
        }

        public void CannotRunTheProduct(string text)
        {
            ShowError(CannotStartHeading() + Environment.NewLine + Environment.NewLine + text, MESSAGE_CAPTION_SUFFIX);
        }

        public int CannotRunTheProduct(Exception error)
        {
            ShowError(CannotStartHeading() + Environment.NewLine + Environment.NewLine + DescribeError(error), MESSAGE_CAPTION_SUFFIX);
            return GetHresult(error);
        }

        public int CannotRunTheProduct(Exception error, string comment)
        {
            ShowError(CannotStartHeading() + Environment.NewLine + comment + Environment.NewLine + Environment.NewLine + DescribeError(error),
                MESSAGE_CAPTION_SUFFIX);
            return GetHresult(error);
        }

        public bool AskYesNoQuestion(string text, string suffix)
        {
            if (!(m_environment.IsInteractive && m_environment.IsNoConsole))
                return false;
            return NativeMethods.MessageBoxW(m_environment.TryGetSplashHwnd(), text, MakeCaption(suffix),
                NativeMethods.MB_YESNO_ICONWARNING_DEFBUTTON2) == NativeMethods.IDYES;
        }

        /// <summary>The error's own HRESULT when it is a failure code, else E_FAIL.</summary>
        public static int GetHresult(Exception error)
        {
            int hr = error == null ? 0 : error.HResult;
            return hr < 0 ? hr : E_FAIL;
        }

        /// <summary>The text, a line break, the runtime's text for a failing code and the code as "(XXXXXXXXh)".</summary>
        public static string ComposeHresultText(int hr, string text)
        {
            if (hr >= 0)
                return text;
            Exception known = Marshal.GetExceptionForHR(hr, new IntPtr(-1));
            string description = known == null || string.IsNullOrWhiteSpace(known.Message) ? "Unknown error." : known.Message;
            return text + Environment.NewLine + description + FormatHresultSuffix(hr);
        }

        public static string DescribeError(Exception error)
        {
            return error.Message + FormatHresultSuffix(GetHresult(error));
        }

        public static string FormatHresultSuffix(int hr)
        {
            return " (" + hr.ToString("X8", CultureInfo.InvariantCulture) + "h)";
        }

        private string CannotStartHeading()
        {
            return m_environment.CompanyAndProductName + " could not start.";
        }

        public void EnsureConsole()
        {
            if (m_stdOutType != StdHandleType.NotInitialized)
                return;
            if (!m_environment.IsRunningUnderWindows)
            {
                m_stdOutType = StdHandleType.Netfx;
                m_stdInType = StdHandleType.Netfx;
                return;
            }
            m_stdOut = NativeMethods.GetStdHandle(NativeMethods.STD_OUTPUT_HANDLE);
            m_stdOutType = Classify(m_stdOut);
            if (m_stdOutType == StdHandleType.WinntRedirectedToFile)
            {
                uint written;
                NativeMethods.WriteFile(m_stdOut, new byte[] { 0xFF, 0xFE }, 2, out written, IntPtr.Zero);
            }
            m_stdIn = NativeMethods.GetStdHandle(NativeMethods.STD_INPUT_HANDLE);
            m_stdInType = Classify(m_stdIn);
        }

        private static StdHandleType Classify(IntPtr handle)
        {
            if (handle == IntPtr.Zero || handle == NativeMethods.INVALID_HANDLE_VALUE)
                return StdHandleType.None;
            uint mode;
            return NativeMethods.GetConsoleMode(handle, out mode) ? StdHandleType.WinntConsole : StdHandleType.WinntRedirectedToFile;
        }

        public void ConsoleWrite(string text)
        {
            // A failed write to the output is ignored: there is nowhere left to report it.
            try
            {
                EnsureConsole();
                text = text ?? "";
                uint written;
                switch (m_stdOutType)
                {
                    case StdHandleType.WinntConsole:
                        NativeMethods.WriteConsoleW(m_stdOut, text, (uint)text.Length, out written, IntPtr.Zero);
                        break;
                    case StdHandleType.WinntRedirectedToFile:
                        byte[] bytes = System.Text.Encoding.Unicode.GetBytes(text);
                        NativeMethods.WriteFile(m_stdOut, bytes, (uint)bytes.Length, out written, IntPtr.Zero);
                        break;
                    case StdHandleType.Netfx:
                        Console.Out.Write(text);
                        Console.Out.Flush();
                        break;
                }
            }
            catch (Exception)
            {
            }
        }

        public void ConsoleWriteLine(string text)
        {
            ConsoleWrite(text);
            ConsoleWrite(m_stdOutType == StdHandleType.WinntConsole ? CONSOLE_NEWLINE : FILE_NEWLINE);
        }

        public void ConsoleWaitForAnyKey(TimeSpan timeout, string prompt)
        {
            EnsureConsole();
            if (!m_environment.IsInteractive || m_stdOutType != StdHandleType.WinntConsole || m_stdInType != StdHandleType.WinntConsole)
                return;
            if (!string.IsNullOrWhiteSpace(prompt))
                ConsoleWrite(prompt);
            NativeMethods.FlushConsoleInputBuffer(m_stdIn);
            var records = new NativeMethods.INPUT_RECORD[1];
            Stopwatch clock = Stopwatch.StartNew();
            while (clock.Elapsed < timeout)
            {
                uint remaining = (uint)Math.Max(0, (timeout - clock.Elapsed).TotalMilliseconds);
                if (NativeMethods.WaitForSingleObject(m_stdIn, remaining) != NativeMethods.WAIT_OBJECT_0)
                    return;
                uint count;
                if (!NativeMethods.PeekConsoleInputW(m_stdIn, records, 1, out count))
                    return;
                while (count > 0)
                {
                    if (!NativeMethods.ReadConsoleInputW(m_stdIn, records, 1, out count) || count == 0)
                        break;
                    if (records[0].EventType == NativeMethods.KEY_EVENT && records[0].KeyDown != 0)
                        return;
                    if (!NativeMethods.PeekConsoleInputW(m_stdIn, records, 1, out count))
                        return;
                }
            }
        }
    }
}
