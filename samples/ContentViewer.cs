// Quorvex Content Viewer: the sample product. A window titled with the product name lists the
// text files of its application base folder with their first lines; with --print it writes one
// line about what it read and where it runs instead, and ends with 0; with --exit-code N it ends
// with N when its window is closed.
using System;
using System.Collections.Generic;
using System.Drawing;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Windows.Forms;

[assembly: AssemblyTitle("Quorvex Content Viewer")]
[assembly: AssemblyProduct("Content Viewer")]
[assembly: AssemblyCompany("Quorvex")]
[assembly: AssemblyVersion("1.0.0.0")]
[assembly: System.Runtime.Versioning.TargetFramework(".NETFramework,Version=v4.5", FrameworkDisplayName = ".NET Framework 4.5")]

namespace Quorvex.Samples
{
    public static class ContentViewer
    {
        public const string ProductName = "Content Viewer";

        [STAThread]
        public static int Main(string[] args)
        {
            string baseFolder = AppDomain.CurrentDomain.BaseDirectory;
            List<KeyValuePair<string, string>> files = ReadContent(baseFolder);
            if (args.Contains("--print"))
            {
                Console.WriteLine("Read " + string.Join(", ", files.Select(f => f.Key).ToArray()) +
                                  "; domain " + AppDomain.CurrentDomain.FriendlyName +
                                  "; base " + baseFolder + "; runtime " + Environment.Version);
                return 0;
            }
            Application.EnableVisualStyles();
            Application.Run(new ContentForm(files));
            // --exit-code N: the code the program ends with once its window is closed.
            int at = Array.IndexOf(args, "--exit-code");
            int code;
            return at >= 0 && at + 1 < args.Length && int.TryParse(args[at + 1], out code) ? code : 0;
        }

        // The *.txt files of the folder, ordinal order, each with its first line.
        static List<KeyValuePair<string, string>> ReadContent(string folder)
        {
            var files = new List<KeyValuePair<string, string>>();
            string[] paths = Directory.GetFiles(folder, "*.txt");
            Array.Sort(paths, StringComparer.Ordinal);
            foreach (string path in paths)
            {
                string first;
                using (var reader = new StreamReader(path))
                    first = reader.ReadLine() ?? "";
                files.Add(new KeyValuePair<string, string>(Path.GetFileName(path), first));
            }
            return files;
        }
    }

    sealed class ContentForm : Form
    {
        public ContentForm(List<KeyValuePair<string, string>> files)
        {
            Text = ContentViewer.ProductName;
            ClientSize = new Size(560, 320);
            StartPosition = FormStartPosition.CenterScreen;
            var heading = new Label
            {
                Text = files.Count + " text files in the product's content",
                Dock = DockStyle.Top,
                Height = 36,
                Padding = new Padding(10, 10, 10, 0),
                Font = new Font(FontFamily.GenericSansSerif, 11f, FontStyle.Bold),
            };
            var list = new ListView { View = View.Details, Dock = DockStyle.Fill, FullRowSelect = true };
            list.Columns.Add("File", 160);
            list.Columns.Add("First line", 380);
            foreach (var file in files)
                list.Items.Add(new ListViewItem(new[] { file.Key, file.Value }));
            Controls.Add(list);
            Controls.Add(heading);
        }
    }
}
