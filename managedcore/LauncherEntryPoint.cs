using System;
using System.Globalization;
using System.Reflection;

namespace Quorvex.Launcher.Msil
{
    /// <summary>The entries of the managed core: the native launcher's transition, and the target call inside the product's domain.</summary>
    public sealed class LauncherEntryPoint : MarshalByRefObject
    {
        private const BindingFlags STATIC_METHOD_FLAGS = BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic;

        /// <summary>Called by the native launcher with its splash window (0 for none) and its cross-domain helper.</summary>
        public static uint NativeToManagedTransition(ulong hwndSplashScreen, ulong pfnInvokeMethodInAppDomain)
        {
            StartupTiming.Mark("core entered");
            var context = new NativeLauncherExternalContext(hwndSplashScreen, pfnInvokeMethodInAppDomain);
            uint result = Launcher.Run(Environment.GetCommandLineArgs(), context);
            StartupTiming.Write();
            return result;
        }

        /// <summary>Runs the target method in the current domain: a standalone run's counterpart of the native helper.
        /// The assembly's own entry point is run by executing the assembly; otherwise an entry of the shape
        /// Main(string[]) gets <paramref name="productArguments"/>.</summary>
        public uint InvokeManagedMethod(string assemblyName, string assemblyFile, string className, string methodName, string[] productArguments)
        {
            AppDomain domain = AppDomain.CurrentDomain;
            Assembly assembly = string.IsNullOrWhiteSpace(assemblyName)
                ? CRunClrUtil.LoadAssemblyFromFile(domain, assemblyFile)
                : CRunClrUtil.LoadAssembly(domain, assemblyName);
            Type type = CRunClrUtil.GetType(assembly, className);
            MethodInfo entry = assembly.EntryPoint;
            if (entry != null && entry.DeclaringType == type && entry.Name == methodName && !string.IsNullOrEmpty(assembly.Location))
            {
                // The program's own entry point: the runtime runs it as the domain's program, its entry assembly.
                try
                {
                    return unchecked((uint)domain.ExecuteAssembly(assembly.Location, productArguments ?? new string[0]));
                }
                catch (Exception ex)
                {
                    throw new ProductFailureException(ex);
                }
            }
            MethodInfo method = CRunClrUtil.FindStringArrayEntry(type, methodName);
            object[] arguments;
            if (method != null)
            {
                arguments = new object[] { productArguments ?? new string[0] };
            }
            else
            {
                method = CRunClrUtil.GetStaticMethod(type, methodName);
                // No splash window is there to pass in a standalone run.
                arguments = method.GetParameters().Length > 0 ? new object[] { (ulong)0 } : new object[0];
            }
            object result;
            try
            {
                result = method.Invoke(null, STATIC_METHOD_FLAGS, null, arguments, CultureInfo.InvariantCulture);
            }
            catch (TargetInvocationException ex)
            {
                // The product's own exception may be of a type only its domain knows, or not serializable:
                // a plain record of it crosses back instead of the invocation wrapper.
                if (ex.InnerException == null)
                    throw;
                throw new ProductFailureException(ex.InnerException);
            }
            return ResultCode(result);
        }

        /// <summary>The native launcher's rule: a 32-bit integer result is the code, bit for bit; anything else gives 0.</summary>
        internal static uint ResultCode(object result)
        {
            if (result is uint)
                return (uint)result;
            if (result is int)
                return unchecked((uint)(int)result);
            return 0;
        }

        // The entry point lives as long as the product's domain does.
        public override object InitializeLifetimeService()
        {
            return null;
        }
    }
}
