// An entry point whose method name is empty.
.assembly extern mscorlib { .publickeytoken = (B7 7A 5C 56 19 34 E0 89) .ver 4:0:0:0 }
.assembly NoMethodName { }
.module NoMethodName.exe
.class public abstract sealed auto ansi Program extends [mscorlib]System.Object
{
  .method public static void ''() cil managed { .entrypoint ret }
}
