using System;
using System.Globalization;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Security;
using System.Security.Policy;

namespace Quorvex.Launcher.Msil
{
    /// <summary>The launch: validation, content expansion, the product's "Entryway" domain and the target call.</summary>
    public static class Launcher
    {
        internal const int S_OK = 0;
        internal const int E_INVALIDARG = unchecked((int)0x80070057);
        internal const string ENTRY_DOMAIN_NAME = "Entryway";

        private static readonly TimeSpan WAIT_FOR_ANY_KEY_TIMEOUT = TimeSpan.FromMinutes(3);

        public static int Main(string[] args)
        {
            try
            {
                // The runtime's full list, program path first, as the transition passes it: the product's
                // arguments are what follows the path.
                return unchecked((int)Run(Environment.GetCommandLineArgs(), null));
            }
            catch (Exception ex)
            {
                Console.Error.Write("The entry point could not be run.\n\n" + ex.Message);
                return Message.E_FAIL;
            }
        }

        internal static uint Run(string[] arguments, NativeLauncherExternalContext context)
        {
            return Run(arguments, context, null);
        }

        /// <summary>The launch over the resources that <paramref name="readResources"/> reads; null reads the launcher's own.</summary>
        internal static uint Run(string[] arguments, NativeLauncherExternalContext context, Func<ResourceValues> readResources)
        {
            CEnvironment environment;
            try
            {
                environment = new CEnvironment(arguments, context, readResources == null ? null : readResources());
            }
            catch (Exception ex)
            {
                // Without its own environment the launch still reports the way every failure does: an
                // environment without resources knows the arguments and the default names.
                var fallback = new CEnvironment(arguments, context, new ResourceValues(new ResourceValues.IResourceSource[0]));
                return unchecked((uint)fallback.Message.CannotRunTheProduct(ex));
            }
            try
            {
                StartupTiming.Mark("environment made");
                int verified = VerifyCommandLineParameters(environment);
                if (verified < 0)
                    return unchecked((uint)verified);
                StartupTiming.Mark("command line verified");
                uint result = RunClr(environment);
                if (!environment.get_IsNativeToManagedTransitioned() && environment.ShouldWaitForAnyKeyAtExit)
                    environment.Message.ConsoleWaitForAnyKey(WAIT_FOR_ANY_KEY_TIMEOUT, "Press any key to exit\u2026");
                return result;
            }
            catch (Exception ex)
            {
                return unchecked((uint)environment.Message.CannotRunTheProduct(ex));
            }
        }

        internal static int VerifyCommandLineParameters(CEnvironment environment)
        {
            CommandLine commandLine = environment.CommandLine;
            string mode = commandLine.FindValue("Mode");
            if (IsBlank(mode))
            {
                environment.Message.CannotRunTheProduct("The launcher has not been programed to execute any activity.");
                return E_INVALIDARG;
            }
            if (!IsSame(mode, "InvokeMethod"))
            {
                environment.Message.CannotRunTheProduct("Unsupported launcher mode “" + mode + "”.");
                return E_INVALIDARG;
            }

            string text = "";
            string target = commandLine.FindValue("Target");
            string nl = Environment.NewLine;
            // Only a Target without any value means Assembly, as on the native side: a blank one names no known target.
            if (string.IsNullOrEmpty(target) || IsSame(target, "Assembly"))
            {
                bool hasName = !IsBlank(commandLine.FindValue("AssemblyName"));
                bool hasFile = !IsBlank(commandLine.FindValue("AssemblyFile"));
                if (!hasName && !hasFile)
                    text += nl + "Either assembly name or assembly file path must be specified. ";
                if (hasName && hasFile)
                    text += nl + "Both assembly name and assembly file path cannot be specified at the same time. ";
                if (IsBlank(commandLine.FindValue("ClassName")))
                    text += nl + "The class name must be specified. ";
                if (IsBlank(commandLine.FindValue("MethodName")))
                    text += nl + "The method name must be specified. ";
            }
            else if (IsNativeTarget(target))
            {
                text += nl + "This launcher does not support the “" + target + "” execution target because it is a native target and this is a managed-only launcher and can only handle managed execution targets. When running as a part of a native launcher, these targets must have been handled by the native part. ";
            }
            else
            {
                text += nl + "The launcher does not support the “" + target + "” execution target because it is not a known target. ";
            }

            if (text.Length == 0)
                return S_OK;
            environment.Message.CannotRunTheProduct("The application could not be started by the launcher." + text);
            return E_INVALIDARG;
        }

        internal static uint RunClr(CEnvironment environment)
        {
            return RunClr_LoadAndRun(environment);
        }

        internal static uint RunClr_LoadAndRun(CEnvironment environment)
        {
            Message message = environment.Message;
            CommandLine commandLine = environment.CommandLine;

            ExpandResult expanded;
            try
            {
                expanded = new Expander().ExpandIfNeeded(environment);
            }
            catch (Exception ex)
            {
                expanded = new ExpandResult(null, ex);
            }
            if (expanded.Error != null)
            {
                message.ShowError("Could not complete the product installation for files inside the packed executable. "
                    + expanded.Error.Message + Environment.NewLine + "The product might run incorrectly.", "Completing Installation");
            }

            StartupTiming.Mark("content expanded");
            bool fromAssemblyFile;
            string baseFolder = RunClr_LoadAndRun_GetBaseFolder(expanded, commandLine, out fromAssemblyFile);
            if (fromAssemblyFile)
            {
                // The folder of the assembly is never made: a missing assembly is reported as what it is.
                string assemblyPath = Path.GetFullPath(commandLine.FindValue("AssemblyFile"));
                if (!Win32Files.FileExists(assemblyPath, environment.IsRunningUnderWindows))
                    return unchecked((uint)message.CannotRunTheProduct(new FileNotFoundException(
                        "The assembly file \u201c" + assemblyPath + "\u201d could not be found.", assemblyPath)));
            }
            else if (baseFolder != null && !Directory.Exists(baseFolder))
            {
                try
                {
                    Directory.CreateDirectory(baseFolder);
                }
                catch (Exception ex)
                {
                    return unchecked((uint)message.CannotRunTheProduct(ex,
                        "The base directory for the application domain could not be created at “" + baseFolder + "”."));
                }
            }

            StartupTiming.Mark("base folder checked");
            bool onMono = CEnvironment.IsRunningOnMono;
            ICorRuntimeHost host = null;
            AppDomainSetup setup = null;
            Evidence evidence = null;
            RunClr_LoadAndRun_AskHost(onMono, out host, out setup, out evidence);
            StartupTiming.Mark("host asked");

            if (setup == null)
                setup = new AppDomainSetup();
            setup.ApplicationName = environment.ProductName;
            if (baseFolder != null)
                setup.ApplicationBase = baseFolder;
            string configurationFile = RunClr_LoadAndRun_GetConfigurationFile(baseFolder ?? AppDomain.CurrentDomain.BaseDirectory,
                commandLine.FindValue("AssemblyName"), commandLine.FindValue("AssemblyFile"), environment.IsRunningUnderWindows);
            if (configurationFile != null)
                setup.ConfigurationFile = configurationFile;

            if (evidence == null && !onMono)
            {
                try
                {
                    evidence = MakeMyComputerEvidence();
                }
                catch (Exception ex)
                {
                    message.ShowError("Could not set the Host Evidence for the new appdomain. " + UnwrapInvocation(ex).Message, "Loading");
                }
            }
            if (evidence == null)
                evidence = new Evidence();

            string targetFrameworkName = commandLine.FindValue("TargetFrameworkName");
            if (!IsBlank(targetFrameworkName))
            {
                try
                {
                    PropertyInfo property = typeof(AppDomainSetup).GetProperty("TargetFrameworkName");
                    if (property == null)
                        throw new MissingMemberException(typeof(AppDomainSetup).FullName, "TargetFrameworkName");
                    property.SetValue(setup, targetFrameworkName, null);
                }
                catch (Exception ex)
                {
                    message.ShowError(UnwrapInvocation(ex), "Could not apply the custom Target Framework Name “" + targetFrameworkName
                        + "”, as specified on the command line.", "Setting Up Application Domain");
                }
            }

            StartupTiming.Mark("setup and evidence made");
            AppDomain domain = null;
            if (host != null)
                domain = RunClr_LoadAndRun_CreateDomainThroughHost(host, setup, evidence);
            if (domain == null)
            {
                try
                {
                    domain = AppDomain.CreateDomain(ENTRY_DOMAIN_NAME, evidence, setup);
                }
                catch (Exception ex)
                {
                    return unchecked((uint)message.CannotRunTheProduct(ex, "The application domain for running the product could not be initialized."));
                }
            }

            StartupTiming.Mark("domain created");
            return RunClr_LoadAndRun_Invoke(environment, domain);
        }

        internal static uint RunClr_LoadAndRun_Invoke(CEnvironment environment, AppDomain domain)
        {
            CommandLine commandLine = environment.CommandLine;
            string target = commandLine.FindValue("Target") ?? "";
            if (target.Length == 0 || IsSame(target, "Assembly"))
            {
                return RunClr_LoadAndRun_Invoke_Managed(commandLine.FindValue("AssemblyName"), commandLine.FindValue("AssemblyFile"),
                    commandLine.FindValue("ClassName"), commandLine.FindValue("MethodName"), domain, environment);
            }

            string reason = IsNativeTarget(target) ? " execution target because it is a native target." : " execution target because it is not a known target.";
            environment.Message.CannotRunTheProduct("Cannot run the launcher in the " + "InvokeMethod" + " mode." + Environment.NewLine + Environment.NewLine
                + "The managed launcher does not support the " + target + reason);
            return unchecked((uint)E_INVALIDARG);
        }

        internal static uint RunClr_LoadAndRun_Invoke_Managed(string assemblyName, string assemblyFile, string className, string methodName,
            AppDomain domain, CEnvironment environment)
        {
            try
            {
                // The helper runs the program's own entry point by executing its assembly in the domain.
                if (environment.get_IsNativeToManagedTransitioned())
                    return InvokeThroughNativeHelper(environment.get_NativeToManagedTransitionContext(), domain, assemblyName, assemblyFile, className, methodName);

                var entryPoint = (LauncherEntryPoint)domain.CreateInstanceFromAndUnwrap(CEnvironment.GetOwnPath(), typeof(LauncherEntryPoint).FullName);
                return entryPoint.InvokeManagedMethod(assemblyName, assemblyFile, className, methodName,
                    environment.CommandLine.ProductArguments());
            }
            catch (Exception ex)
            {
                return unchecked((uint)environment.Message.CannotRunTheProduct(ex));
            }
        }

        private static uint InvokeThroughNativeHelper(NativeLauncherExternalContext context, AppDomain domain,
            string assemblyName, string assemblyFile, string className, string methodName)
        {
            IntPtr unknown = Marshal.GetIUnknownForObject(domain);
            // The helper reads zero-terminated UTF-16 that the caller owns; copies give that terminator on every runtime.
            IntPtr name = ToNativeString(assemblyName);
            IntPtr file = ToNativeString(assemblyFile);
            IntPtr cls = ToNativeString(className);
            IntPtr method = ToNativeString(methodName);
            StartupTiming.Mark("domain wrapped for the helper");
            try
            {
                return context.NativeCrossDomainInvokeHelper(unknown, name, file, cls, method);
            }
            finally
            {
                Marshal.FreeHGlobal(method);
                Marshal.FreeHGlobal(cls);
                Marshal.FreeHGlobal(file);
                Marshal.FreeHGlobal(name);
                Marshal.Release(unknown);
                GC.KeepAlive(domain);
            }
        }

        private static IntPtr ToNativeString(string text)
        {
            return text == null ? IntPtr.Zero : Marshal.StringToHGlobalUni(text);
        }

        /// <summary>The folder of the expanded content, or AppDomainBaseDir, or the folder of AssemblyFile; null for none.</summary>
        /// <summary>The base folder, and whether it is only the folder of AssemblyFile.</summary>
        internal static string RunClr_LoadAndRun_GetBaseFolder(ExpandResult expanded, CommandLine commandLine, out bool fromAssemblyFile)
        {
            fromAssemblyFile = false;
            string baseFolder = null;
            if (!string.IsNullOrEmpty(expanded.ExpandedIntoDirectory))
                baseFolder = Path.GetFullPath(expanded.ExpandedIntoDirectory);
            string appDomainBaseDir = commandLine.FindValue("AppDomainBaseDir");
            if (!IsBlank(appDomainBaseDir))
                baseFolder = appDomainBaseDir;
            string assemblyFile = commandLine.FindValue("AssemblyFile");
            if (IsBlank(baseFolder) && !IsBlank(assemblyFile))
            {
                baseFolder = Path.GetDirectoryName(Path.GetFullPath(assemblyFile));
                fromAssemblyFile = !IsBlank(baseFolder);
            }
            return IsBlank(baseFolder) ? null : baseFolder;
        }

        /// <summary>
        /// The program's configuration file: the full path of the program file with ".config", named
        /// whether or not it exists, as the runtime names it for a program started directly (the
        /// domain then reads it when it is there, and no other file in its place). Null when no program
        /// file is known.
        /// </summary>
        internal static string RunClr_LoadAndRun_GetConfigurationFile(string baseFolder, string assemblyName, string assemblyFile, bool underWindows)
        {
            string programFile = RunClr_LoadAndRun_GetProgramFile(baseFolder, assemblyName, assemblyFile, underWindows);
            return programFile == null ? null : programFile + ".config";
        }

        /// <summary>The full path of the file the product's domain loads its assembly from: AssemblyFile, or for
        /// AssemblyName the first of NAME.dll and NAME.exe in the base folder (the runtime's probing order);
        /// null when none is known.</summary>
        internal static string RunClr_LoadAndRun_GetProgramFile(string baseFolder, string assemblyName, string assemblyFile, bool underWindows)
        {
            string programFile = null;
            try
            {
                if (!IsBlank(assemblyName))
                {
                    string simpleName = assemblyName.Split(',')[0].Trim();
                    if (simpleName.Length == 0 || IsBlank(baseFolder))
                        return null;
                    foreach (string extension in new[] { ".dll", ".exe" })
                    {
                        string candidate = Path.Combine(baseFolder, simpleName + extension);
                        if (Win32Files.FileExists(candidate, underWindows))
                        {
                            programFile = candidate;
                            break;
                        }
                    }
                }
                else if (!IsBlank(assemblyFile))
                {
                    programFile = assemblyFile;
                }
                return programFile == null ? null : Path.GetFullPath(programFile);
            }
            catch (Exception)
            {
                // A name that is no file name: the load reports it as what it is.
                return null;
            }
        }

        // Failures here are silent: the setup and the evidence are then made afresh.
        private static void RunClr_LoadAndRun_AskHost(bool onMono, out ICorRuntimeHost host, out AppDomainSetup setup, out Evidence evidence)
        {
            host = null;
            setup = null;
            evidence = null;
            try
            {
                host = CorRuntimeHost.GetRunningHost();
                object created;
                if (host.CreateDomainSetup(out created) >= 0)
                    setup = created as AppDomainSetup;
                // Mono's evidence is not asked for (an empty collection serves there), so neither is its
                // default domain: the domain is asked of this host only for the domain it makes.
                object defaultDomain;
                if (!onMono && host.GetDefaultDomain(out defaultDomain) >= 0 && defaultDomain is AppDomain)
                    evidence = ((AppDomain)defaultDomain).Evidence;
            }
            catch (Exception)
            {
            }
        }

        private static AppDomain RunClr_LoadAndRun_CreateDomainThroughHost(ICorRuntimeHost host, AppDomainSetup setup, Evidence evidence)
        {
            try
            {
                object created;
                if (host.CreateDomainEx(ENTRY_DOMAIN_NAME, setup, evidence, out created) < 0)
                    return null;
                return created as AppDomain;
            }
            catch (Exception)
            {
                return null;
            }
        }

        // The generic host-evidence method is reached through reflection, as the evidence types differ across runtimes.
        private static Evidence MakeMyComputerEvidence()
        {
            var evidence = new Evidence();
            MethodInfo addHostEvidence = null;
            foreach (MethodInfo method in typeof(Evidence).GetMethods(BindingFlags.Public | BindingFlags.Instance))
            {
                if (method.Name == "AddHostEvidence" && method.IsGenericMethodDefinition)
                    addHostEvidence = method;
            }
            if (addHostEvidence == null)
                throw new MissingMethodException(typeof(Evidence).FullName, "AddHostEvidence");
            addHostEvidence.MakeGenericMethod(typeof(Zone)).Invoke(evidence, new object[] { new Zone(SecurityZone.MyComputer) });
            return evidence;
        }

        private static Exception UnwrapInvocation(Exception ex)
        {
            var invocation = ex as TargetInvocationException;
            return invocation != null && invocation.InnerException != null ? invocation.InnerException : ex;
        }

        private static bool IsNativeTarget(string target)
        {
            return IsSame(target, "NativeExecutable") || IsSame(target, "NativeDynamicLibrary") || IsSame(target, "NativeStaticLibrary");
        }

        internal static bool IsBlank(string value)
        {
            return string.IsNullOrWhiteSpace(value);
        }

        private static bool IsSame(string a, string b)
        {
            return CommandLine.IsSame(a, b);
        }
    }
}
