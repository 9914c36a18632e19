using System.Globalization;

namespace Quorvex.Launcher.Msil
{
    /// <summary>
    /// A product version of four signed components, parsed as the native launcher parses it: decimal
    /// components separated by ".", each saturating at the 32-bit range, later components ignored.
    /// </summary>
    internal struct Version4
    {
        public Version4(int major, int minor, int build, int revision)
            : this()
        {
            Major = major;
            Minor = minor;
            Build = build;
            Revision = revision;
        }

        public int Major { get; private set; }
        public int Minor { get; private set; }
        public int Build { get; private set; }
        public int Revision { get; private set; }

        /// <summary>Never fails: an empty component ends the version, a component without digits is 0.</summary>
        public static Version4 Parse(string text)
        {
            var components = new int[4];
            string[] pieces = (text ?? "").Split('.');
            for (int index = 0; index < 4 && index < pieces.Length; index++)
            {
                if (pieces[index].Length == 0)
                    break;
                components[index] = ToInt32Saturating(pieces[index]);
            }
            return new Version4(components[0], components[1], components[2], components[3]);
        }

        /// <summary>The C library's decimal text-to-integer conversion: leading blanks and a sign, digits up to the first other character.</summary>
        internal static int ToInt32Saturating(string text)
        {
            int i = 0;
            while (i < text.Length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
                i++;
            bool negative = false;
            if (i < text.Length && (text[i] == '+' || text[i] == '-'))
                negative = text[i++] == '-';
            long value = 0;
            for (; i < text.Length && text[i] >= '0' && text[i] <= '9'; i++)
                value = System.Math.Min(value * 10 + (text[i] - '0'), (long)int.MaxValue + 1);
            if (negative)
                value = -value;
            return (int)System.Math.Max(int.MinValue, System.Math.Min(int.MaxValue, value));
        }

        public string ToString(int count)
        {
            int[] components = { Major, Minor, Build, Revision };
            var text = new System.Text.StringBuilder();
            for (int i = 0; i < count && i < 4; i++)
            {
                if (i > 0)
                    text.Append('.');
                text.Append(components[i].ToString(CultureInfo.InvariantCulture));
            }
            return text.ToString();
        }

        public override string ToString()
        {
            return ToString(4);
        }
    }
}
