using System;
using System.IO;

namespace Quorvex.Launcher.Msil
{
    // Keeping every write inside the content folder: names that climb out and links on the way are refused.
    internal sealed partial class Expander
    {
        internal static string DescribeLink(string path)
        {
            return "The path \u201c" + path + "\u201d inside the product content folder is a symbolic link or another reparse point, which the expansion does not follow.";
        }

        /// <summary>The first existing entry on the way from the folder down to the target that is a link or another reparse point; null for none.</summary>
        internal static string FindLinkOnTheWay(string basePath, string target)
        {
            string path = basePath;
            foreach (string part in target.Substring(basePath.Length).Split(new[] { Path.DirectorySeparatorChar }, StringSplitOptions.RemoveEmptyEntries))
            {
                path = Path.Combine(path, part);
                FileAttributes attributes;
                try
                {
                    attributes = File.GetAttributes(path);
                }
                catch (IOException)
                {
                    // Nothing exists from here down: what is created now is created by the expansion.
                    return null;
                }
                if ((attributes & FileAttributes.ReparsePoint) != 0)
                    return path;
            }
            return null;
        }

        /// <summary>The target path under the folder, or null for a rooted name, a drive name or one that climbs out with "..".</summary>
        internal static string TryGetTargetPath(string basePath, string name)
        {
            if (name.Length == 0 || name[0] == '\\' || name.IndexOf(':') >= 0 || name.IndexOf('\0') >= 0)
                return null;
            string[] parts = name.Split('\\');
            foreach (string part in parts)
            {
                if (part == "..")
                    return null;
            }
            string full;
            try
            {
                full = Path.GetFullPath(Path.Combine(basePath, string.Join(Path.DirectorySeparatorChar.ToString(), parts)));
            }
            catch (Exception)
            {
                // Characters the file system cannot take make no place either.
                return null;
            }
            string folderPrefix = basePath + Path.DirectorySeparatorChar;
            return full.StartsWith(folderPrefix, StringComparison.OrdinalIgnoreCase) && full.Length > folderPrefix.Length ? full : null;
        }
    }
}
