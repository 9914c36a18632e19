using System;
using System.Runtime.InteropServices;
using Quorvex.Launcher.Msil;

namespace Sample
{
    /// <summary>
    /// Plays the native launcher's part on Linux: sets the stand-in helper's answer, calls the managed core's
    /// transition entry with the helper's address, and reports what the helper received.
    /// Usage: TransitionDriver.exe HR IS_END_USER launcher-arguments...
    /// </summary>
    public static class TransitionDriver
    {
        [DllImport("quorstandin")] private static extern void StandIn_SetResult(uint hr, int isEndUser);
        [DllImport("quorstandin")] private static extern IntPtr StandIn_GetHelperAddress();
        [DllImport("quorstandin")] private static extern int StandIn_GetCallCount();
        [DllImport("quorstandin")] private static extern IntPtr StandIn_GetLastDomain();
        [DllImport("quorstandin", CharSet = CharSet.Unicode)] private static extern int StandIn_GetLastString(int which, char[] buffer, int capacity);

        public static int Main(string[] args)
        {
            StandIn_SetResult(Convert.ToUInt32(args[0], 16), int.Parse(args[1]));
            uint result = LauncherEntryPoint.NativeToManagedTransition(0, (ulong)StandIn_GetHelperAddress().ToInt64());

            Console.Write("calls=" + StandIn_GetCallCount() + "|domain=" + (StandIn_GetLastDomain() != IntPtr.Zero ? "set" : "null"));
            for (int which = 0; which < 4; which++)
            {
                var buffer = new char[1024];
                int length = StandIn_GetLastString(which, buffer, buffer.Length);
                Console.Write("|" + (length < 0 ? "(null)" : new string(buffer, 0, length)));
            }
            Console.WriteLine("|result=" + result.ToString("X8"));
            return unchecked((int)result);
        }
    }
}
