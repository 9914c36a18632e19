// The entry point is Main() while its class also has a static Main(string[]), which a lookup by name takes.
.assembly extern mscorlib { .publickeytoken = (B7 7A 5C 56 19 34 E0 89) .ver 4:0:0:0 }
.assembly Overloads { }
.module Overloads.exe
.class public abstract sealed auto ansi Program extends [mscorlib]System.Object
{
  .method public static int32 Main() cil managed { .entrypoint ldc.i4.1 ret }
  .method public static int32 Main(string[] args) cil managed { ldc.i4.2 ret }
}
