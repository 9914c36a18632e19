// A TargetFramework that names its version twice.
.assembly extern mscorlib { .publickeytoken = (B7 7A 5C 56 19 34 E0 89) .ver 4:0:0:0 }
.assembly RepeatedVersion
{
  .custom instance void [mscorlib]System.Runtime.Versioning.TargetFrameworkAttribute::.ctor(string) = ( 01 00 27 2E 4E 45 54 46 72 61 6D 65 77 6F 72 6B 2C 56 65 72 73 69 6F 6E 3D 76 34 2E 30 2C 56 65 72 73 69 6F 6E 3D 76 34 2E 38 00 00 )
}
.module RepeatedVersion.exe
.class public abstract sealed auto ansi Program extends [mscorlib]System.Object
{
  .method public static void Main() cil managed { .entrypoint ret }
}
