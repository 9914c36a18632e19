using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;

namespace Quorvex.Launcher.Msil
{
    /// <summary>One argument of the command line: -Namespace::Name:Value, -Name:Value, -Name or a positional text.</summary>
    internal sealed class CommandKey
    {
        public CommandKey(string @namespace, string name, string value, string original)
        {
            Namespace = @namespace;
            Name = name;
            Value = value;
            Original = original;
        }

        public string Namespace { get; private set; }
        public string Name { get; private set; }
        public string Value { get; private set; }
        /// <summary>The argument as it was given: a product's own arguments are passed on in this form, never rebuilt from the parts.</summary>
        public string Original { get; private set; }

        public override string ToString()
        {
            return string.Format(CultureInfo.InvariantCulture, "[{0}][{1}][{2}]", Namespace, Name, Value);
        }
    }

    /// <summary>The launcher's arguments: the process's own first, then the stuffed command line's.</summary>
    internal sealed class CommandLine
    {
        public const string LAUNCHER_NAMESPACE = "Launcher";
        public const int IDR_STUFFED_COMMAND_LINE = 8768;
        /// <summary>The most UTF-16 units a stuffed command line may hold, NULs included: that of a Windows command line.</summary>
        public const int STUFFED_COMMAND_LINE_LIMIT = 32767;

        private readonly List<CommandKey> m_keys = new List<CommandKey>();
        // The first process argument is the program path, which is nobody's argument.
        private readonly bool m_hasProgramPath;

        /// <summary>Parses the arguments and the stuffed command line; texts of a malformed stuffed command line go to <paramref name="errors"/>.</summary>
        public CommandLine(IEnumerable<string> arguments, ResourceValues resources, ICollection<string> errors)
        {
            FillCommandLineArgs(arguments);
            m_hasProgramPath = m_keys.Count > 0;
            if (ContainsKey("NoStuffedCmdline"))
                return;
            string error;
            FillCommandLineArgs(GetArgsFromStuffedCommandLine(resources, out error));
            if (error != null)
                errors.Add(error);
        }

        public IList<CommandKey> Keys
        {
            get { return m_keys.AsReadOnly(); }
        }

        public bool ContainsKey(string name)
        {
            return Find(name) != null;
        }

        /// <summary>The value of the first key of that name in the launcher's namespace; null when there is none.</summary>
        public string FindValue(string name)
        {
            CommandKey key = Find(name);
            return key == null ? null : key.Value;
        }

        /// <summary>Every argument after the program path that is not a key of the launcher's namespace, in order, as it
        /// was given: what an entry point Main(string[]) receives.</summary>
        public string[] ProductArguments()
        {
            var arguments = new List<string>();
            for (int i = m_hasProgramPath ? 1 : 0; i < m_keys.Count; ++i)
            {
                if (!IsSame(m_keys[i].Namespace, LAUNCHER_NAMESPACE))
                    arguments.Add(m_keys[i].Original);
            }
            return arguments.ToArray();
        }

        public void FillCommandLineArgs(IEnumerable<string> arguments)
        {
            // The process's list is an array: walked as one, it needs none of the runtime's generic
            // enumerators over arrays, which a start would compile first.
            var array = arguments as string[];
            if (array != null)
            {
                for (int i = 0; i < array.Length; i++)
                    m_keys.Add(ParseArgument(array[i] ?? ""));
                return;
            }
            foreach (string argument in arguments)
                m_keys.Add(ParseArgument(argument ?? ""));
        }

        /// <summary>The grammar of one argument.</summary>
        public static CommandKey ParseArgument(string argument)
        {
            if (argument.Length == 0 || (argument[0] != '-' && argument[0] != '/'))
                return new CommandKey("", "", argument, argument);

            string body = argument.Substring(1);
            int colon = body.IndexOf(':');
            if (colon < 0)
                return new CommandKey("", body, "", argument);
            if (colon + 1 < body.Length && body[colon + 1] == ':')
            {
                string ns = body.Substring(0, colon);
                string rest = body.Substring(colon + 2);
                int next = rest.IndexOf(':');
                if (next < 0)
                    return new CommandKey(ns, rest, "", argument);
                return new CommandKey(ns, rest.Substring(0, next), rest.Substring(next + 1), argument);
            }
            return new CommandKey("", body.Substring(0, colon), body.Substring(colon + 1), argument);
        }

        /// <summary>Splits a stuffed command line: UTF-16LE, every argument followed by one NUL.</summary>
        public static IList<string> SplitStuffedCommandLine(byte[] bytes, out string error)
        {
            error = null;
            var arguments = new List<string>();
            if (bytes.Length > 2L * STUFFED_COMMAND_LINE_LIMIT)
            {
                error = "Cannot read the stuffed command line. The resource is longer than the limit of "
                    + STUFFED_COMMAND_LINE_LIMIT.ToString(CultureInfo.InvariantCulture) + " UTF16 chars.";
                return arguments;
            }
            if (bytes.Length == 0 || bytes.Length % 2 != 0)
            {
                error = "Cannot read the stuffed command line. The resource size is expected to hold a whole number of UTF16 chars.";
                return arguments;
            }
            if (bytes[bytes.Length - 2] != 0 || bytes[bytes.Length - 1] != 0)
            {
                error = "Cannot read the stuffed command line. The resource is expected to be zero-char-terminated.";
                return arguments;
            }
            string text = System.Text.Encoding.Unicode.GetString(bytes, 0, bytes.Length - 2);
            arguments.AddRange(text.Split('\0'));
            return arguments;
        }

        private static IList<string> GetArgsFromStuffedCommandLine(ResourceValues resources, out string error)
        {
            error = null;
            if (resources == null)
                return new string[0];
            try
            {
                // One byte past the limit is enough to refuse it: a small compressed resource may expand to gigabytes.
                byte[] bytes = resources.TryGetBytes(ResourceValues.RT_RCDATA, IDR_STUFFED_COMMAND_LINE, 2L * STUFFED_COMMAND_LINE_LIMIT + 1);
                if (bytes == null)
                    return new string[0];
                return SplitStuffedCommandLine(bytes, out error);
            }
            catch (Exception ex)
            {
                // A stuffed command line that cannot be read is reported like a malformed one: the launch goes on.
                error = ex.Message;
                return new string[0];
            }
        }

        private CommandKey Find(string name)
        {
            foreach (CommandKey key in m_keys)
            {
                if (IsSame(key.Namespace, LAUNCHER_NAMESPACE) && IsSame(key.Name, name))
                    return key;
            }
            return null;
        }

        /// <summary>Whether two names are equal code unit by code unit, ignoring the case of a to z alone. The keys and
        /// their keywords are ASCII; a linguistic comparison would pass over soft hyphens, joiners and direction marks,
        /// so that text which is not the key would act as the key.</summary>
        internal static bool IsSame(string a, string b)
        {
            return AsciiNameComparer.Instance.Equals(a, b);
        }
    }
}
