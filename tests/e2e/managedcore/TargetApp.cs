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

        public static int ThrowsItsOwn()
        {
            throw new TargetOnlyException();
        }

        public static long ReturnsLong()
        {
            ShowWhereIRun("ReturnsLong");
            return 5000000000L;
        }

        public static double ReturnsNaN()
        {
            ShowWhereIRun("ReturnsNaN");
            return double.NaN;
        }

        public static string ReturnsText()
        {
            ShowWhereIRun("ReturnsText");
            return "abc";
        }
    }

    /// <summary>Known only where this assembly is loaded, and not serializable: it cannot cross domains itself.</summary>
    public sealed class TargetOnlyException : Exception
    {
        public TargetOnlyException()
            : base("Only the product knows this one.")
        {
            HResult = unchecked((int)0x8004CAFE);
        }
    }
}
