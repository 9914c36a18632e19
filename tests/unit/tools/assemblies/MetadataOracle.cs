// Writes what Mono.Cecil reads of each assembly given, one tab-separated line a file, for the
// reader's tests to compare with: file, name, entry kind, namespace, type (Outer+Inner), method,
// static, public, return, parameters, target framework, runtime version, architecture, product,
// company, file version.
using System;
using System.IO;
using System.Linq;
using Mono.Cecil;

static class MetadataOracle
{
    // The type as reflection shows it: without custom modifiers, at any depth of an array.
    static string Plain(TypeReference type)
    {
        while (type is IModifierType)
            type = ((IModifierType)type).ElementType;
        var array = type as ArrayType;
        return array != null && array.IsVector ? Plain(array.ElementType) + "[]" : type.FullName;
    }

    static string Shape(TypeReference type, bool isReturn)
    {
        switch (Plain(type))
        {
        case "System.Void": return isReturn ? "void" : "other";
        case "System.Int32": return isReturn ? "int32" : "other";
        case "System.UInt32": return isReturn ? "uint32" : "other";
        case "System.UInt64": return isReturn ? "other" : "uint64";
        case "System.String[]": return isReturn ? "other" : "string[]";
        default: return "other";
        }
    }

    // The text of an identity attribute of System.Reflection on the assembly, blanks trimmed.
    static string Identity(AssemblyDefinition assembly, string name)
    {
        CustomAttribute attribute = assembly.CustomAttributes.FirstOrDefault(a => a.AttributeType.FullName == "System.Reflection." + name);
        string text = attribute != null && attribute.ConstructorArguments.Count > 0 ? attribute.ConstructorArguments[0].Value as string : null;
        return (text ?? "").Trim(' ', '\t');
    }

    static string Line(string path)
    {
        AssemblyDefinition assembly;
        try { assembly = AssemblyDefinition.ReadAssembly(path); }
        catch (Exception) { return path + "\tunreadable"; }
        ModuleDefinition module = assembly.MainModule;
        string architecture = module.Architecture == TargetArchitecture.AMD64 ? "x64"
            : module.Architecture != TargetArchitecture.I386 ? "other"
            : ((module.Attributes & ModuleAttributes.Required32Bit) != 0 && (module.Attributes & ModuleAttributes.Preferred32Bit) == 0)
              || (module.Attributes & ModuleAttributes.ILOnly) == 0 ? "x86" : "anycpu";
        CustomAttribute framework = assembly.CustomAttributes.FirstOrDefault(
            a => a.AttributeType.FullName == "System.Runtime.Versioning.TargetFrameworkAttribute");
        string frameworkText = framework != null && framework.ConstructorArguments.Count > 0 ? framework.ConstructorArguments[0].Value as string ?? "" : "";
        string entry = "none\t\t\t\t\t\t\t";
        MethodDefinition method = module.EntryPoint;
        if (method != null)
        {
            TypeDefinition type = method.DeclaringType;
            string name = type.Name;
            while (type.DeclaringType != null)
            {
                type = type.DeclaringType;
                name = type.Name + "+" + name;
            }
            string parameters = method.Parameters.Count == 0 ? "none"
                : method.Parameters.Count == 1 ? Shape(method.Parameters[0].ParameterType, false) : "other";
            entry = string.Join("\t", "method", type.Namespace, name, method.Name, method.IsStatic ? "static" : "instance",
                method.IsPublic ? "public" : "nonpublic", Shape(method.ReturnType, true), parameters);
        }
        return string.Join("\t", path, assembly.Name.Name, entry, frameworkText, module.RuntimeVersion, architecture,
            Identity(assembly, "AssemblyProductAttribute"), Identity(assembly, "AssemblyCompanyAttribute"),
            Identity(assembly, "AssemblyFileVersionAttribute"));
    }

    static int Main(string[] args)
    {
        using (var output = new StreamWriter(args[0], false, new System.Text.UTF8Encoding(false)))
        {
            output.NewLine = "\n";
            foreach (string path in args.Skip(1).OrderBy(p => p, StringComparer.Ordinal))
                output.WriteLine(Line(path));
        }
        return 0;
    }
}
