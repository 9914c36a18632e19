// The floor of the launcher's managed road: what the runtime imposes on any program that runs a
// product the launcher's way, and nothing else. It makes one application domain named "Entryway"
// with the application setup the launcher gives it (the product's name, here the shipped launcher's
// "StavrikTestRunner", the folder of the assembly file as the application base, the default domain's
// evidence), and calls the entry method there.
// Usage: Floor.exe ASSEMBLY_FILE CLASS_NAME METHOD_NAME   (Floor.exe lies beside the assembly file).
using System;
using System.IO;
using System.Reflection;

public static class Floor
{
    const string TARGET_KEY = "QuorFloorTarget";
    const string RESULT_KEY = "QuorFloorResult";

    public static int Main(string[] args)
    {
        if (args.Length != 3)
        {
            Console.Error.WriteLine("usage: Floor.exe ASSEMBLY_FILE CLASS_NAME METHOD_NAME");
            return 2;
        }
        string assemblyFile = Path.GetFullPath(args[0]);
        var setup = new AppDomainSetup();
        setup.ApplicationName = "StavrikTestRunner";
        setup.ApplicationBase = Path.GetDirectoryName(assemblyFile);
        AppDomain domain = AppDomain.CreateDomain("Entryway", AppDomain.CurrentDomain.Evidence, setup);
        domain.SetData(TARGET_KEY, new[] { assemblyFile, args[1], args[2] });
        domain.DoCallBack(RunTarget);
        object result = domain.GetData(RESULT_KEY);
        return result is int ? (int)result : 0;
    }

    // Runs inside "Entryway".
    static void RunTarget()
    {
        var target = (string[])AppDomain.CurrentDomain.GetData(TARGET_KEY);
        MethodInfo method = Assembly.LoadFrom(target[0]).GetType(target[1], true, true)
            .GetMethod(target[2], BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic);
        AppDomain.CurrentDomain.SetData(RESULT_KEY, method.Invoke(null, null));
    }
}
