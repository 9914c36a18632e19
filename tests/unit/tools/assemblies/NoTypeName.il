// An entry point in a nested class whose name is empty.
.assembly extern mscorlib { .publickeytoken = (B7 7A 5C 56 19 34 E0 89) .ver 4:0:0:0 }
.assembly NoTypeName { }
.module NoTypeName.exe
.namespace Acme
{
  .class public abstract sealed auto ansi Outer extends [mscorlib]System.Object
  {
    .class nested public abstract sealed auto ansi '' extends [mscorlib]System.Object
    {
      .method public static void Main() cil managed { .entrypoint ret }
    }
  }
}
