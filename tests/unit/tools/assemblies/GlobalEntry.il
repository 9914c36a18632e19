// An entry point outside any class, a function of the module itself.
.assembly extern mscorlib { .publickeytoken = (B7 7A 5C 56 19 34 E0 89) .ver 4:0:0:0 }
.assembly GlobalEntry { }
.module GlobalEntry.exe
.method public static void Main() cil managed
{
  .entrypoint
  ret
}
