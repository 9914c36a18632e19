using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using NUnit.Framework;

namespace Quorvex.Launcher.Msil.Tests
{
    [TestFixture]
    public class VerifyCommandLineParametersTests
    {
        private static readonly string NL = Environment.NewLine;
        private const string Heading = "Error: Quorvex Launcher could not start.";

        private static IEnumerable<TestCaseData> Cases()
        {
            string started = "The application could not be started by the launcher.";
            yield return new TestCaseData(new string[0], "The launcher has not been programed to execute any activity.").SetName("no mode");
            yield return new TestCaseData(new[] { "-Launcher::Mode: " }, "The launcher has not been programed to execute any activity.").SetName("white-space mode is absent");
            yield return new TestCaseData(new[] { "-Launcher::Mode:Run" }, "Unsupported launcher mode \u201cRun\u201d.").SetName("unknown mode");
            yield return new TestCaseData(new[] { "-Launcher::Mode:invokemethod", "-Launcher::AssemblyFile:a.dll", "-Launcher::ClassName:C", "-Launcher::MethodName:M" },
                null).SetName("invokemethod in other case is accepted");
            yield return new TestCaseData(new[] { "-Launcher::Mode:InvokeMethod", "-Launcher::Target:assembly", "-Launcher::AssemblyName:A", "-Launcher::ClassName:C", "-Launcher::MethodName:M" },
                null).SetName("assembly target by name");
            yield return new TestCaseData(new[] { "-Launcher::Mode:InvokeMethod" },
                started + NL + "Either assembly name or assembly file path must be specified. " + NL + "The class name must be specified. " + NL + "The method name must be specified. ")
                .SetName("nothing to invoke");
            yield return new TestCaseData(new[] { "-Launcher::Mode:InvokeMethod", "-Launcher::AssemblyName:A", "-Launcher::AssemblyFile:a.dll", "-Launcher::ClassName:C", "-Launcher::MethodName:M" },
                started + NL + "Both assembly name and assembly file path cannot be specified at the same time. ").SetName("name and file");
            yield return new TestCaseData(new[] { "-Launcher::Mode:InvokeMethod", "-Launcher::Target:nativedynamiclibrary", "-Launcher::AssemblyFile:a.dll" },
                started + NL + "This launcher does not support the \u201cnativedynamiclibrary\u201d execution target because it is a native target and this is a managed-only launcher and can only handle managed execution targets. When running as a part of a native launcher, these targets must have been handled by the native part. ")
                .SetName("native target is refused with the managed-only sentence");
            yield return new TestCaseData(new[] { "-Launcher::Mode:InvokeMethod", "-Launcher::Target:NativeExecutable" },
                started + NL + "This launcher does not support the \u201cNativeExecutable\u201d execution target because it is a native target and this is a managed-only launcher and can only handle managed execution targets. When running as a part of a native launcher, these targets must have been handled by the native part. ")
                .SetName("native executable");
            yield return new TestCaseData(new[] { "-Launcher::Mode:InvokeMethod", "-Launcher::Target: ", "-Launcher::AssemblyFile:a.dll", "-Launcher::ClassName:C", "-Launcher::MethodName:M" },
                started + NL + "The launcher does not support the \u201c \u201d execution target because it is not a known target. ").SetName("blank target is not Assembly");
            yield return new TestCaseData(new[] { "-Launcher::Mode:InvokeMethod", "-Launcher::Target:", "-Launcher::AssemblyFile:a.dll", "-Launcher::ClassName:C", "-Launcher::MethodName:M" },
                null).SetName("target without a value is Assembly");
            yield return new TestCaseData(new[] { "-Launcher::Mode:InvokeMethod", "-Launcher::Target:Script" },
                started + NL + "The launcher does not support the \u201cScript\u201d execution target because it is not a known target. ").SetName("unknown target");
        }

        [TestCaseSource("Cases")]
        public void ValidatesModeAndTarget(string[] arguments, string expectedText)
        {
            using (var console = new CapturedConsole())
            {
                int hr = Launcher.VerifyCommandLineParameters(Environments.Make(arguments));
                if (expectedText == null)
                {
                    Assert.AreEqual(Launcher.S_OK, hr);
                    Assert.AreEqual("", console.Text);
                }
                else
                {
                    Assert.AreEqual(Launcher.E_INVALIDARG, hr);
                    Assert.AreEqual(Heading + NL + NL + expectedText + "\r\n", console.Text);
                }
            }
        }
    }

    [TestFixture]
    public class MessageTests
    {
        private static readonly string NL = Environment.NewLine;

        [Test]
        public void TheCaptionUsesAnEmDashAndTheIdentityFromResources()
        {
            var resources = new MemoryResources()
                .Add(ResourceValues.IDR_COMPANY_NAME, Tools.Utf16("Acme"))
                .Add(ResourceValues.IDR_PRODUCT_NAME, Tools.Utf16("Rocket"));
            CEnvironment environment = Environments.Make(resources, null);
            Assert.AreEqual("Acme Rocket \u2014 Loading", environment.Message.MakeCaption("Loading"));
            Assert.AreEqual("Quorvex Launcher \u2014 Reading Command Line", Environments.Make().Message.MakeCaption("Reading Command Line"));
        }

        [Test]
        public void ACodeIsShownAsEightUpperCaseHexDigitsFollowedByH()
        {
            string text = Message.ComposeHresultText(unchecked((int)0x80070057), "Text.");
            string runtimeText = Marshal.GetExceptionForHR(unchecked((int)0x80070057), new IntPtr(-1)).Message;
            Assert.AreEqual("Text." + NL + runtimeText + " (80070057h)", text);
            Assert.AreEqual("Text." + NL + "Unknown error. (8004ABCDh)", Message.ComposeHresultText(unchecked((int)0x8004ABCD), "Text."));
            Assert.AreEqual("Text.", Message.ComposeHresultText(1, "Text."), "a success code leaves the text alone");
        }

        private static IEnumerable<TestCaseData> FatalReports()
        {
            yield return new TestCaseData(new InvalidOperationException("Broken."), null,
                "Error: Quorvex Launcher could not start." + NL + NL + "Broken. (80131509h)\r\n", unchecked((int)0x80131509)).SetName("error with its own code");
            yield return new TestCaseData(new COMException("Failed.", 1), null,
                "Error: Quorvex Launcher could not start." + NL + NL + "Failed. (80004005h)\r\n", Message.E_FAIL).SetName("a success code gives E_FAIL");
            yield return new TestCaseData(new COMException("Failed.", unchecked((int)0x80004005)), "The comment.",
                "Error: Quorvex Launcher could not start." + NL + "The comment." + NL + NL + "Failed. (80004005h)\r\n", Message.E_FAIL).SetName("with a comment");
        }

        [TestCaseSource("FatalReports")]
        public void CannotRunTheProductShowsTheHeadingAndTheCode(Exception error, string comment, string expected, int expectedHr)
        {
            CEnvironment environment = Environments.Make();
            using (var console = new CapturedConsole())
            {
                int hr = comment == null ? environment.Message.CannotRunTheProduct(error) : environment.Message.CannotRunTheProduct(error, comment);
                Assert.AreEqual(expected, console.Text);
                Assert.AreEqual(expectedHr, hr);
            }
        }

        [Test]
        public void CannotRunTheProductWithATextHasNoCode()
        {
            CEnvironment environment = Environments.Make();
            using (var console = new CapturedConsole())
            {
                environment.Message.CannotRunTheProduct("Just text.");
                Assert.AreEqual("Error: Quorvex Launcher could not start." + NL + NL + "Just text.\r\n", console.Text);
            }
        }

        [Test]
        public void ShowErrorWithAnErrorAppendsItsMessageAndCode()
        {
            CEnvironment environment = Environments.Make();
            using (var console = new CapturedConsole())
            {
                int hr = environment.Message.ShowError(new IOException("Disk gone.", unchecked((int)0x80070015)), "Could not do it.", "Loading");
                Assert.AreEqual("Error: Could not do it." + NL + "Disk gone. (80070015h)\r\n", console.Text);
                Assert.AreEqual(unchecked((int)0x80070015), hr);
            }
        }

        [Test]
        public void OffWindowsTheConsoleIsTheRuntimesAndNoQuestionIsAsked()
        {
            CEnvironment environment = Environments.Make();
            Assert.IsFalse(environment.IsRunningUnderWindows);
            Assert.IsFalse(environment.IsNoConsole);
            Assert.IsTrue(CEnvironment.IsRunningOnMono);
            using (var console = new CapturedConsole())
            {
                Assert.IsFalse(environment.Message.AskYesNoQuestion("Go on?", "Loading"));
                environment.Message.ConsoleWaitForAnyKey(TimeSpan.FromMinutes(3), "Press any key to exit\u2026");
                Assert.AreEqual(StdHandleType.Netfx, environment.Message.StdOutType);
                Assert.AreEqual("", console.Text, "without a console there is no prompt and no wait");
            }
        }

        [Test]
        public void OffWindowsTheWindowStationTestFailsSafelyAsNotInteractive()
        {
            // Mono off Windows has no user32: the test must answer, not throw, and the launch is not interactive.
            Assert.IsFalse(CEnvironment.IsWindowStationVisible());
            Assert.IsFalse(Environments.Make("-Launcher::Mode:InvokeMethod").IsInteractive);
        }

        [Test]
        public void TheIdentityHasTheManagedDefaults()
        {
            CEnvironment environment = Environments.Make();
            Assert.AreEqual("1.0.0.0", environment.ProductVersion.ToString());
            Assert.AreEqual("1.0.0.0", environment.ProductSemVersion);
            Assert.AreEqual("Quorvex Launcher", environment.CompanyAndProductName);

            var resources = new MemoryResources()
                .Add(ResourceValues.IDR_PRODUCT_NAME, new byte[0])
                .Add(ResourceValues.IDR_PRODUCT_VERSION_4, Tools.Utf16("2018.3"));
            environment = Environments.Make(resources, null);
            Assert.AreEqual("Quorvex Launcher", environment.CompanyAndProductName, "an empty resource takes the native default");
            Assert.AreEqual("2018.3.0.0", environment.ProductVersion.ToString());
            Assert.AreEqual("2018.3.0.0", environment.ProductSemVersion);
        }

        [Test]
        public void TheTransitionContextIsThereOnlyAfterTheNativeSide()
        {
            CEnvironment standalone = Environments.Make();
            Assert.IsFalse(standalone.get_IsNativeToManagedTransitioned());
            Assert.AreEqual(IntPtr.Zero, standalone.TryGetSplashHwnd());
            var error = Assert.Throws<InvalidOperationException>(() => standalone.get_NativeToManagedTransitionContext());
            Assert.AreEqual("The NativeToManagedTransitionContext is not available because the launcher execution has not been transitioned from the native context, but has originated as a managed run.", error.Message);

            CEnvironment transitioned = Environments.Make(new MemoryResources(), new NativeLauncherExternalContext(0x1234, 0x5678), "-Launcher::WaitForAnyKey");
            Assert.IsTrue(transitioned.get_IsNativeToManagedTransitioned());
            Assert.AreEqual(new IntPtr(0x1234), transitioned.TryGetSplashHwnd());
            Assert.IsTrue(transitioned.ShouldWaitForAnyKeyAtExit);
        }
    }
}
