using System;

namespace Sample
{
    /// <summary>A product entry for the launcher's end-to-end runs: each method shows where it runs and returns a known code.</summary>
    public static class TargetProgram
    {
        private static void ShowWhereIRun(string method)
        {
            Console.WriteLine("target=" + method + "|domain=" + AppDomain.CurrentDomain.FriendlyName + "|base=" + AppDomain.CurrentDomain.BaseDirectory
                + "|name=" + AppDomain.CurrentDomain.SetupInformation.ApplicationName);
        }

        public static int ReturnSeven()
        {
            ShowWhereIRun("ReturnSeven");
            return 7;
        }

        private static uint HiddenFailure()
        {
            ShowWhereIRun("HiddenFailure");
            return 0x80004005;
        }

        public static int TakesHandle(ulong splashWindow)
        {
            ShowWhereIRun("TakesHandle");
            return 40 + (int)splashWindow;
        }

        public static void NoResult()
        {
            ShowWhereIRun("NoResult");
        }

        public static int Throws()
        {
            throw new InvalidOperationException("The target gave up.");
        }
    }
}
