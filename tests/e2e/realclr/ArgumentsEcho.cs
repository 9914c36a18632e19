// A .NET Framework 4.5 program that writes its arguments to its standard output, the count first and
// then each between brackets, so that a start through a launcher can be compared byte for byte with
// a direct start of the program: nothing else may reach that output.
using System;

namespace Product
{
    public static class ArgumentsEcho
    {
        public static int Main(string[] args)
        {
            var text = new System.Text.StringBuilder();
            text.Append("count ").Append(args.Length).Append('\n');
            foreach (string arg in args)
                text.Append('[').Append(arg).Append("]\n");
            Console.Out.Write(text.ToString());
            Console.Out.Flush();
            return args.Length;
        }
    }
}
