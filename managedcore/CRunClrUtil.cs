using System;
using System.Reflection;

namespace Quorvex.Launcher.Msil
{
    /// <summary>Reflection steps of the target call: load the assembly, find the class and the static method.</summary>
    internal static class CRunClrUtil
    {
        public const BindingFlags STATIC_METHOD_FLAGS = BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic;

        public static Assembly LoadAssembly(AppDomain domain, string name)
        {
            Assembly assembly = domain.Load(name);
            if (assembly == null)
                throw new InvalidOperationException("The assembly “" + name + "” could not be loaded by its name.");
            return assembly;
        }

        public static Assembly LoadAssemblyFromFile(AppDomain domain, string file)
        {
            if (domain != AppDomain.CurrentDomain)
                throw new NotImplementedException("Loading into another appdoman not implemented yet.");
            Assembly assembly = Assembly.LoadFrom(file);
            if (assembly == null)
                throw new InvalidOperationException("The assembly “" + file + "” could not be loaded by its file path.");
            return assembly;
        }

        public static Type GetType(Assembly assembly, string className)
        {
            return assembly.GetType(className, true, true);
        }

        /// <summary>The static method of that name whose only parameter is string[], or null. Exact binding: the
        /// default binder would take Main(object) or Main(object[]) for it too.</summary>
        public static MethodInfo FindStringArrayEntry(Type type, string methodName)
        {
            return type.GetMethod(methodName, STATIC_METHOD_FLAGS | BindingFlags.ExactBinding, null, new[] { typeof(string[]) }, null);
        }

        public static MethodInfo GetStaticMethod(Type type, string methodName)
        {
            MethodInfo method = type.GetMethod(methodName, STATIC_METHOD_FLAGS);
            if (method == null)
                throw new MissingMethodException(type.FullName, methodName);
            return method;
        }
    }
}
