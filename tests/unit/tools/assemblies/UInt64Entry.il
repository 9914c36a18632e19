// The launcher's own entry shape, which C# cannot declare as an entry point: uint32 Run(uint64).
.assembly extern mscorlib { .publickeytoken = (B7 7A 5C 56 19 34 E0 89) .ver 4:0:0:0 }
.assembly UInt64Entry { .ver 1:2:3:4 }
.module UInt64Entry.exe
.namespace Acme.Native
{
  .class public abstract sealed auto ansi beforefieldinit Starter extends [mscorlib]System.Object
  {
    .method public static uint32 Run(uint64 splash) cil managed
    {
      .entrypoint
      ldc.i4.7
      ret
    }
  }
}
