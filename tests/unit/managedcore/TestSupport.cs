using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Text;
using NUnit.Framework;

namespace Quorvex.Launcher.Msil.Tests
{
    /// <summary>A folder of its own for one test, removed afterwards.</summary>
    internal sealed class ScratchFolder : IDisposable
    {
        public ScratchFolder()
        {
            Path = System.IO.Path.Combine(System.IO.Path.GetTempPath(), "quor-managed-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(Path);
        }

        public string Path { get; private set; }

        public string Combine(params string[] parts)
        {
            return System.IO.Path.Combine(new[] { Path }.Concat(parts).ToArray());
        }

        public void Dispose()
        {
            try
            {
                Directory.Delete(Path, true);
            }
            catch (IOException)
            {
            }
        }
    }

    internal sealed class ProcessResult
    {
        public int ExitCode;
        public string Output;
        public string Error;
    }

    internal static class Tools
    {
        public static readonly TimeSpan ProcessTimeout = TimeSpan.FromSeconds(60);

        /// <summary>The folder of the test assembly, which is where the build puts the managed core and the test programs.</summary>
        public static string BuildFolder
        {
            get { return System.IO.Path.GetDirectoryName(new Uri(typeof(Tools).Assembly.CodeBase).LocalPath); }
        }

        public static string ManagedCorePath
        {
            get { return System.IO.Path.Combine(BuildFolder, "QuorLauncherIL.exe"); }
        }

        /// <summary>Runs a program to its end (killed after the timeout) and collects its output.</summary>
        public static ProcessResult Run(string program, IEnumerable<string> arguments, string workingDirectory = null,
            IDictionary<string, string> environment = null, byte[] input = null)
        {
            var start = new ProcessStartInfo(program, string.Join(" ", arguments.Select(Quote)))
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                RedirectStandardInput = input != null,
                WorkingDirectory = workingDirectory ?? Directory.GetCurrentDirectory(),
                StandardOutputEncoding = Encoding.UTF8,
                StandardErrorEncoding = Encoding.UTF8,
            };
            if (environment != null)
            {
                foreach (KeyValuePair<string, string> pair in environment)
                    start.EnvironmentVariables[pair.Key] = pair.Value;
            }
            using (Process process = Process.Start(start))
            {
                // Read whole, so that line ends arrive as the program wrote them.
                var output = process.StandardOutput.ReadToEndAsync();
                var error = process.StandardError.ReadToEndAsync();
                if (input != null)
                {
                    process.StandardInput.BaseStream.Write(input, 0, input.Length);
                    process.StandardInput.Close();
                }
                if (!process.WaitForExit((int)ProcessTimeout.TotalMilliseconds))
                {
                    process.Kill();
                    Assert.Fail("{0} did not end within {1}", program, ProcessTimeout);
                }
                process.WaitForExit();
                return new ProcessResult { ExitCode = process.ExitCode, Output = output.Result, Error = error.Result };
            }
        }

        private static string Quote(string argument)
        {
            return "\"" + argument.Replace("\\", "\\\\").Replace("\"", "\\\"") + "\"";
        }

        /// <summary>
        /// Writes a ZIP archive with Python's zipfile (not the reader under test), entries in the given order;
        /// names go in as they are, so crafted names such as "../x" reach the archive unchanged.
        /// </summary>
        public static void MakeZip(string path, IEnumerable<KeyValuePair<string, byte[]>> entries, bool deflate = true)
        {
            var script = new StringBuilder();
            script.Append("import sys, zipfile, base64\n");
            script.Append("entries = [l.split(' ') for l in sys.stdin.read().split('\\n') if l]\n");
            script.Append("with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED if sys.argv[2] == '1' else zipfile.ZIP_STORED) as z:\n");
            script.Append("    for name, data in entries:\n");
            script.Append("        z.writestr(base64.b64decode(name).decode('utf-8'), base64.b64decode(data))\n");
            var manifest = new StringBuilder();
            foreach (KeyValuePair<string, byte[]> entry in entries)
                manifest.Append(Convert.ToBase64String(Encoding.UTF8.GetBytes(entry.Key))).Append(' ').Append(Convert.ToBase64String(entry.Value)).Append('\n');
            string scriptPath = path + ".py";
            File.WriteAllText(scriptPath, script.ToString());
            ProcessResult result = Run("python3", new[] { scriptPath, path, deflate ? "1" : "0" }, input: Encoding.ASCII.GetBytes(manifest.ToString()));
            File.Delete(scriptPath);
            Assert.AreEqual(0, result.ExitCode, "python3 zipfile failed: " + result.Error);
        }

        public static KeyValuePair<string, byte[]> Entry(string name, byte[] data)
        {
            return new KeyValuePair<string, byte[]>(name, data);
        }

        public static KeyValuePair<string, byte[]> Entry(string name, string text)
        {
            return new KeyValuePair<string, byte[]>(name, Encoding.UTF8.GetBytes(text));
        }

        /// <summary>A text resource as the launcher stores it: UTF-16LE, no terminator.</summary>
        public static byte[] Utf16(string text)
        {
            return Encoding.Unicode.GetBytes(text);
        }

        public static byte[] Bytes(int length, int seed)
        {
            var random = new Random(seed);
            var bytes = new byte[length];
            random.NextBytes(bytes);
            return bytes;
        }
    }

    /// <summary>Console output of the code under test, captured for the duration of a test.</summary>
    internal sealed class CapturedConsole : IDisposable
    {
        private readonly TextWriter m_previous;
        private readonly StringWriter m_writer = new StringWriter();

        public CapturedConsole()
        {
            m_previous = Console.Out;
            Console.SetOut(m_writer);
        }

        public string Text
        {
            get { return m_writer.ToString(); }
        }

        public void Dispose()
        {
            Console.SetOut(m_previous);
        }
    }
}
