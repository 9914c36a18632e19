using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using NUnit.Framework;

namespace Quorvex.Launcher.Msil.Tests
{
    /// <summary>The managed side of the native helper call, against a stand-in helper in a Linux shared library.</summary>
    [TestFixture]
    public class TransitionTests
    {
        private const string StandIn = "quorstandin";

        [DllImport(StandIn)] private static extern void StandIn_SetResult(uint hr, int isEndUser);
        [DllImport(StandIn)] private static extern IntPtr StandIn_GetHelperAddress();
        [DllImport(StandIn)] private static extern int StandIn_GetCallCount();
        [DllImport(StandIn)] private static extern IntPtr StandIn_GetLastDomain();
        [DllImport(StandIn, CharSet = CharSet.Unicode)] private static extern int StandIn_GetLastString(int which, char[] buffer, int capacity);

        private static string LastString(int which)
        {
            var buffer = new char[1024];
            int length = StandIn_GetLastString(which, buffer, buffer.Length);
            return length < 0 ? null : new string(buffer, 0, length);
        }

        private static NativeLauncherExternalContext StandInContext()
        {
            return new NativeLauncherExternalContext(0, (ulong)StandIn_GetHelperAddress().ToInt64());
        }

        [Test]
        public void AHelperAddressOfZeroRaises()
        {
            Assert.Throws<ArgumentException>(() => LauncherEntryPoint.NativeToManagedTransition(0x10, 0));
        }

        [Test]
        public void TheHelperReceivesTheDomainAndTheFourStringsWithNullForAMissingOne()
        {
            StandIn_SetResult(42, 1);
            CEnvironment environment = Environments.Make(new MemoryResources(), StandInContext());
            AppDomain domain = AppDomain.CurrentDomain;

            uint result = Launcher.RunClr_LoadAndRun_Invoke_Managed(null, "/opt/app/Tool.exe", "App.Program", "Mäin", domain, environment);

            Assert.AreEqual(42u, result);
            Assert.AreEqual(1, StandIn_GetCallCount());
            IntPtr expected = Marshal.GetIUnknownForObject(domain);
            Marshal.Release(expected);
            Assert.AreEqual(expected, StandIn_GetLastDomain());
            CollectionAssert.AreEqual(new[] { null, "/opt/app/Tool.exe", "App.Program", "Mäin" }, new[] { LastString(0), LastString(1), LastString(2), LastString(3) });
        }

        private static IEnumerable<TestCaseData> Results()
        {
            yield return new TestCaseData(0x80004005u, 1, 0x80004005u, null).SetName("isEndUser 1 returns hr even for a failure code");
            yield return new TestCaseData(7u, 1, 7u, null).SetName("isEndUser 1 returns the target's result");
            yield return new TestCaseData(0x80131522u, 0, 0x80131522u, "(80131522h)").SetName("a failure raises with that code");
            yield return new TestCaseData(0u, 0, 0x80004005u, null).SetName("S_OK without the target gives E_FAIL");
            yield return new TestCaseData(1u, 0, 0x80004005u, null).SetName("S_FALSE without the target gives E_FAIL");
        }

        [TestCaseSource("Results")]
        public void TheHelpersResultMapsToTheExitCode(uint hr, int isEndUser, uint expected, string shown)
        {
            StandIn_SetResult(hr, isEndUser);
            NativeLauncherExternalContext context = StandInContext();
            CEnvironment environment = Environments.Make(new MemoryResources(), context);

            if (shown != null)
            {
                var raised = Assert.Catch<Exception>(() => context.NativeCrossDomainInvokeHelper(IntPtr.Zero, IntPtr.Zero, IntPtr.Zero, IntPtr.Zero, IntPtr.Zero));
                Assert.AreEqual(unchecked((int)hr), raised.HResult);
            }
            using (var console = new CapturedConsole())
            {
                uint result = Launcher.RunClr_LoadAndRun_Invoke_Managed("A", null, "C", "M", AppDomain.CurrentDomain, environment);
                Assert.AreEqual(expected, result);
                if (shown == null)
                    Assert.AreEqual("", console.Text);
                else
                    StringAssert.EndsWith(shown + "\r\n", console.Text);
            }
        }

        [Test]
        public void TheRegisterValueSplitsIntoTheRecord()
        {
            INVOKERESULT result = INVOKERESULT.FromRegisterValue(0x0000000180070057UL);
            Assert.AreEqual(0x80070057u, result.hr);
            Assert.AreEqual(1, result.isEndUser);
            Assert.AreEqual(8, Marshal.SizeOf(typeof(INVOKERESULT)));
        }
    }
}
