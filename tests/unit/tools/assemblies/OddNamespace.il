// A namespace holding characters that reflection's type names give a meaning of their own.
.assembly extern mscorlib { .publickeytoken = (B7 7A 5C 56 19 34 E0 89) .ver 4:0:0:0 }
.assembly OddNamespace { }
.module OddNamespace.exe
.namespace 'Acme,Tools+Extra'
{
  .class public abstract sealed auto ansi Program extends [mscorlib]System.Object
  {
    .method public static void Main() cil managed { .entrypoint ret }
  }
}
