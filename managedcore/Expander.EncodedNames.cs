using System;

namespace Quorvex.Launcher.Msil
{
    // Decoding the expansion flags that a pack entry carries in its name.
    internal sealed partial class Expander
    {
        public static NameAndFlags ParseEncodedFileName(string name, CEnvironment environment)
        {
            return ParseEncodedFileName(name, text => environment.Message.ShowError(text, MESSAGE_SUFFIX));
        }

        /// <summary>Decodes an entry name; each unknown flag is reported and skipped while the others still count.</summary>
        public static NameAndFlags ParseEncodedFileName(string name, Action<string> reportError)
        {
            // The markers hold no "/", so they lie where they lie once "/" is "\": every start parses every name, and
            // the result is made from the name as given, in one string.
            int start = name.IndexOf(PCFACTION_MARKER, StringComparison.Ordinal);
            if (start < 0)
                return new NameAndFlags(name.Replace('/', '\\'), ExpansionFlags.None);

            // An empty marker begins with the opening, so it can only lie at or after it.
            const string EMPTY_MARKER = ".(PCFAction).";
            int empty = name.IndexOf(EMPTY_MARKER, start, StringComparison.Ordinal);
            if (empty >= 0)
                return new NameAndFlags(SeparatedWithout(name, empty, EMPTY_MARKER.Length - 1), ExpansionFlags.None);

            int close = name.IndexOf(").", start, StringComparison.Ordinal);
            if (close < 0)
                return new NameAndFlags(name.Replace('/', '\\'), ExpansionFlags.None);

            // The flag list splits at single blanks, empty pieces skipped.
            ExpansionFlags flags = ExpansionFlags.None;
            string separated = null;
            for (int piece = start + PCFACTION_MARKER.Length; piece < close; piece++)
            {
                int pieceEnd = name.IndexOf(' ', piece, close - piece);
                if (pieceEnd < 0)
                    pieceEnd = close;
                if (pieceEnd > piece)
                {
                    ExpansionFlags parsed;
                    if (TryParseFlagName(name, piece, pieceEnd - piece, out parsed))
                    {
                        flags |= parsed;
                    }
                    else
                    {
                        // The runtime's parser and the message see the name with "\" separators.
                        separated = separated ?? name.Replace('/', '\\');
                        string text = separated.Substring(piece, pieceEnd - piece);
                        if (Enum.TryParse(text, false, out parsed))
                            flags |= parsed;
                        else
                            reportError("Cannot parse the PCFAction encoded file name “" + separated + "”. Unknown flag value “" + text + "”.");
                    }
                }
                piece = pieceEnd;
            }
            return new NameAndFlags(SeparatedWithout(name, start, close + 1 - start), flags);
        }

        /// <summary>The name with "\" for every "/", without the <paramref name="count"/> characters at <paramref name="index"/>.</summary>
        private static string SeparatedWithout(string name, int index, int count)
        {
            char[] buffer = t_nameBuffer;
            if (buffer == null || buffer.Length < name.Length)
                t_nameBuffer = buffer = new char[Math.Max(name.Length, 260)];
            int length = 0;
            for (int i = 0; i < name.Length; i++)
            {
                if (i == index)
                {
                    i += count - 1;
                    continue;
                }
                char c = name[i];
                buffer[length++] = c == '/' ? '\\' : c;
            }
            return new string(buffer, 0, length);
        }

        // The flag names themselves, as the enumeration parser reads them, without its reflection.
        private static bool TryParseFlagName(string text, int start, int length, out ExpansionFlags flag)
        {
            flag = IsPiece(text, start, length, "SaveFile") ? ExpansionFlags.SaveFile
                : IsPiece(text, start, length, "ExpandNuget") ? ExpansionFlags.ExpandNuget
                : IsPiece(text, start, length, "Gallery") ? ExpansionFlags.Gallery
                : ExpansionFlags.None;
            return flag != ExpansionFlags.None;
        }

        private static bool IsPiece(string text, int start, int length, string piece)
        {
            return length == piece.Length && string.CompareOrdinal(text, start, piece, 0, length) == 0;
        }
    }
}
