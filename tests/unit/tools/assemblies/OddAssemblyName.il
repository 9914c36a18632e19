// An assembly name that reads as a display name with a culture.
.assembly extern mscorlib { .publickeytoken = (B7 7A 5C 56 19 34 E0 89) .ver 4:0:0:0 }
.assembly 'OddAssemblyName, Culture=neutral' { }
.module OddAssemblyName.exe
.class public abstract sealed auto ansi Program extends [mscorlib]System.Object
{
  .method public static void Main() cil managed { .entrypoint ret }
}
