using System;
using System.Collections.Generic;

namespace Quorvex.Launcher.Msil
{
    /// <summary>
    /// Names compared ignoring the case of a to z, code unit by code unit, and nothing else: the command line's keys.
    /// For names that are all printable ASCII it also says what <see cref="StringComparer.OrdinalIgnoreCase"/> says
    /// (which folds nothing else there), at a fraction of its cost on Mono; so as a stand-in for that comparer it serves
    /// only sets whose every name <see cref="IsPrintableAscii"/> lets through.
    /// </summary>
    internal sealed class AsciiNameComparer : IEqualityComparer<string>
    {
        public static readonly AsciiNameComparer Instance = new AsciiNameComparer();

        private AsciiNameComparer()
        {
        }

        public static bool IsPrintableAscii(string name)
        {
            for (int i = 0; i < name.Length; i++)
            {
                if (name[i] < ' ' || name[i] > '~')
                    return false;
            }
            return true;
        }

        public bool Equals(string x, string y)
        {
            if (ReferenceEquals(x, y))
                return true;
            if (x == null || y == null || x.Length != y.Length)
                return false;
            // Mostly a name is looked up as it was listed, letter case and all.
            if (string.Equals(x, y))
                return true;
            for (int i = 0; i < x.Length; i++)
            {
                char a = x[i], b = y[i];
                if (a != b && ToUpper(a) != ToUpper(b))
                    return false;
            }
            return true;
        }

        public int GetHashCode(string name)
        {
            if (name == null)
                throw new ArgumentNullException("name");
            // FNV-1a over the upper-case forms, so that names equal here hash alike; two of them at a time.
            unchecked
            {
                int hash = (int)2166136261;
                int i = 0;
                for (; i + 1 < name.Length; i += 2)
                    hash = (hash ^ (ToUpper(name[i]) | (ToUpper(name[i + 1]) << 16))) * 16777619;
                if (i < name.Length)
                    hash = (hash ^ ToUpper(name[i])) * 16777619;
                return hash;
            }
        }

        private static int ToUpper(char c)
        {
            return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
        }
    }
}
