// Custom modifiers on the entry point's return and parameter types, which reflection does not show.
.assembly extern mscorlib { .publickeytoken = (B7 7A 5C 56 19 34 E0 89) .ver 4:0:0:0 }
.assembly Modifiers { }
.module Modifiers.exe
.class public abstract sealed auto ansi Program extends [mscorlib]System.Object
{
  .method public static int32 modopt([mscorlib]System.Runtime.CompilerServices.IsLong) Main(string modopt([mscorlib]System.Runtime.CompilerServices.IsConst)[] modreq([mscorlib]System.Runtime.CompilerServices.IsVolatile) args) cil managed { .entrypoint ldc.i4.5 ret }
}
