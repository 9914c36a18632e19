// A Windows Forms program of the tests' own that writes what it sees of itself to the file that
// QUOR_FACTS names, one "name=value" line each: started directly and through its branded launcher,
// the lines must agree. Report is a method of the same class that is not the entry point.
using System;
using System.Configuration;
using System.IO;
using System.Reflection;
using System.Text;
using System.Threading;
using System.Windows.Forms;

[assembly: AssemblyCompany("Quorvex Facts")]
[assembly: AssemblyProduct("Entry Facts")]
[assembly: AssemblyVersion("3.1.0.0")]

namespace Facts
{
    public static class Program
    {
        [STAThread]
        public static int Main(string[] args)
        {
            if (args.Length == 1 && args[0] == "--throw")
                throw new InvalidOperationException("The program refused on purpose.");
            Write("entry point", args.Length);
            return 40 + args.Length;
        }

        public static int Report()
        {
            Write("reflection", 0);
            return 7;
        }

        static void Write(string road, int arguments)
        {
            Assembly entry = Assembly.GetEntryAssembly();
            var text = new StringBuilder();
            text.Append("road=").Append(road).Append('\n');
            text.Append("entry=").Append(entry == null ? "null" : entry.GetName().Name).Append('\n');
            text.Append("config=").Append(AppDomain.CurrentDomain.SetupInformation.ConfigurationFile ?? "null").Append('\n');
            text.Append("base=").Append(AppDomain.CurrentDomain.BaseDirectory).Append('\n');
            text.Append("color=").Append(ConfigurationManager.AppSettings["color"] ?? "null").Append('\n');
            text.Append("library=").Append(Library()).Append('\n');
            text.Append("settings=").Append(Application.UserAppDataPath).Append('\n');
            text.Append("apartment=").Append(Thread.CurrentThread.GetApartmentState()).Append('\n');
            text.Append("arguments=").Append(arguments).Append('\n');
            File.WriteAllText(Environment.GetEnvironmentVariable("QUOR_FACTS"), text.ToString(), new UTF8Encoding(false));
        }

        // The version of the strong-named library that loaded: the program was built against 1.0.0.0.
        static string Library()
        {
            try
            {
                return FactsLibrary.Versions.Loaded();
            }
            catch (Exception ex)
            {
                return ex.GetType().Name;
            }
        }
    }
}
