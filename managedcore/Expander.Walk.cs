using System;
using System.Collections.Generic;
using System.IO;
using System.IO.Compression;
using System.Runtime.CompilerServices;

namespace Quorvex.Launcher.Msil
{
    // Walking the existing files and the pack, deciding what needs to be written.
    internal sealed partial class Expander
    {
        /// <summary>Brings the folder up to date with the pack; raises when the pack cannot be read or files failed.</summary>
        internal void ExpandIfNeeded_UpdateFiles(CEnvironment environment, string folder, Stream pack)
        {
            string basePath = Path.GetFullPath(folder).TrimEnd('\\', '/');
            int listed;
            Dictionary<string, LengthAndStamp> existing = ExpandIfNeeded_UpdateFiles_ListExistingFiles(environment, basePath, out listed);
            DateTime expectedStamp = Directory.GetLastWriteTimeUtc(basePath);
            StartupTiming.Mark("content folder listed");
            // The identity is read from the pack's end: a pack that can't seek (one inside an archive) is brought into memory.
            if (!pack.CanSeek)
            {
                var copy = new MemoryStream();
                pack.CopyTo(copy);
                copy.Position = 0;
                pack = copy;
            }
            string marker = PackMarkerName(ComputePackIdentity(pack));
            // Lengths and stamps tell the files of this pack only in a folder this pack filled.
            bool trusted = existing.ContainsKey(marker);

            // The common start, with every file in place, is decided from the pack's directory and the listing alone.
            if (trusted && ExpandIfNeeded_UpdateFiles_IsUpToDate(pack, basePath, existing, listed, expectedStamp))
                return;
            ExpandIfNeeded_UpdateFiles_Walk(environment, pack, basePath, existing, expectedStamp, marker, trusted);
        }

        /// <summary>The walk of the whole pack through the archive reader, writing what is missing or changed.</summary>
        // Apart from ExpandIfNeeded_UpdateFiles: compiling a method that names the archive reader's types loads its
        // assemblies (System.IO.Compression and System), which a start with everything in place never needs.
        [MethodImpl(MethodImplOptions.NoInlining)]
        private void ExpandIfNeeded_UpdateFiles_Walk(CEnvironment environment, Stream pack, string basePath,
            Dictionary<string, LengthAndStamp> existing, DateTime expectedStamp, string marker, bool trusted)
        {
            // The entries' names need not be ASCII.
            if (existing.Comparer != TargetNameComparer)
                existing = new Dictionary<string, LengthAndStamp>(existing, TargetNameComparer);

            var activities = new List<ExpandActivity>();
            using (var reader = new PackReader(pack))
            {
                IList<ZipArchiveEntry> entries = reader.Walk.Entries;
                var usedNames = new HashSet<string>(TargetNameComparer);

                for (int index = 0; index < entries.Count; index++)
                {
                    ZipArchiveEntry entry = entries[index];
                    if (IsDirectoryEntry(entry))
                        continue;
                    NameAndFlags parsed = ParseEncodedFileName(entry.FullName, environment);
                    if ((parsed.Flags & ExpansionFlags.SaveFile) != 0)
                    {
                        ExpandIfNeeded_UpdateFiles_SaveFile(environment, reader, index, entry, parsed.Name, basePath,
                            trusted ? existing : null, expectedStamp, usedNames, activities);
                    }
                    if ((parsed.Flags & ExpansionFlags.ExpandNuget) != 0)
                        activities.Add(new ExpandActivity(() => "Nuget package expansion relies on detailed Nuget operations logic for a correct implementation, and is not supported in this runtime."));
                }

                if (trusted && activities.Count == 0)
                    return;
                // The marker goes first, so that an expansion that stops part of the way leaves none behind.
                if (trusted)
                    ExpandIfNeeded_UpdateFiles_RemoveMarker(basePath, marker, environment.IsRunningUnderWindows);
                if (activities.Count > 0)
                    ExpandIfNeeded_ExecuteActivities(activities, environment);
                bool otherPack = false;
                foreach (string name in existing.Keys)
                    otherPack |= IsPackMarkerName(name) && !string.Equals(name, marker, StringComparison.OrdinalIgnoreCase);
                if (otherPack)
                    ExpandIfNeeded_UpdateFiles_RemoveOthers(basePath, existing.Keys, usedNames, marker, environment.IsRunningUnderWindows);
                ExpandIfNeeded_UpdateFiles_WriteMarker(basePath, marker);
            }
            Directory.SetLastWriteTimeUtc(basePath, expectedStamp);
        }

        /// <summary>
        /// True when the walk below would find nothing to do and nothing to say: a plain pack whose every saved entry is
        /// in the listing with its length and the folder's stamp, under a name taken as it is, used once, with known flags
        /// and no package to expand. Anything else (false) goes the whole way, which then decides and reports it.
        /// </summary>
        private static bool ExpandIfNeeded_UpdateFiles_IsUpToDate(Stream pack, string basePath, Dictionary<string, LengthAndStamp> existing,
            int listed, DateTime expectedStamp)
        {
            List<PlainZipEntry> entries = PlainZipDirectory.TryRead(pack);
            if (entries == null)
                return false;
            bool reported = false;
            Action<string> noteReport = text => reported = true;
            // Every saved name must be a listed file, so a name used twice claims one listed file twice.
            var claimed = new bool[listed];
            foreach (PlainZipEntry entry in entries)
            {
                string fullName = entry.FullName;
                if (fullName.Length == 0 || fullName[fullName.Length - 1] == '/' || fullName[fullName.Length - 1] == '\\')
                    continue;
                NameAndFlags parsed = ParseEncodedFileName(fullName, noteReport);
                if (reported || (parsed.Flags & ExpansionFlags.ExpandNuget) != 0)
                    return false;
                if ((parsed.Flags & ExpansionFlags.SaveFile) == 0)
                    continue;
                LengthAndStamp found;
                if (!IsPlainRelativeName(basePath, parsed.Name) || !existing.TryGetValue(parsed.Name, out found) || claimed[found.Index] ||
                    found.Length != entry.Length || found.Stamp != expectedStamp)
                    return false;
                claimed[found.Index] = true;
            }
            return true;
        }

        /// <summary>
        /// A relative name that names the listed file of that name as it stands: not rooted, no drive, stream or
        /// reserved character, no empty part and none ending in a dot or a blank ("." and ".." included), and short
        /// enough for every path call. Such a name is one
        /// <see cref="TryGetTargetPath"/> takes; for the others, it decides.
        /// </summary>
        private static bool IsPlainRelativeName(string basePath, string name)
        {
            if (name.Length == 0 || basePath.Length + 1 + name.Length >= 260)
                return false;
            int partStart = 0;
            for (int i = 0; i <= name.Length; i++)
            {
                char c = i < name.Length ? name[i] : '\\';
                if (c == '\\')
                {
                    int partLength = i - partStart;
                    // Windows drops a part's trailing dots and blanks: such parts, "." and ".." among them, are left to the full path.
                    if (partLength == 0 || name[i - 1] == '.' || name[i - 1] == ' ')
                        return false;
                    partStart = i + 1;
                }
                else if (c < ' ' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' || c == '/')
                {
                    return false;
                }
            }
            return true;
        }

        /// <summary>
        /// The files below the folder by relative name, and how many were listed. While every name is printable ASCII
        /// the map compares them with <see cref="AsciiNameComparer"/>, which agrees with <see cref="TargetNameComparer"/>
        /// there; the first other name turns it into a map of that comparer.
        /// </summary>
        private static Dictionary<string, LengthAndStamp> ExpandIfNeeded_UpdateFiles_ListExistingFiles(CEnvironment environment, string basePath,
            out int listed)
        {
            var existing = new Dictionary<string, LengthAndStamp>(AsciiNameComparer.Instance);
            listed = 0;
            foreach (ListedFile file in ListFilesWithoutFollowingLinks(environment, basePath))
            {
                string path = file.FullName;
                if (!path.StartsWith(basePath, StringComparison.Ordinal) && !path.StartsWith(basePath, StringComparison.InvariantCultureIgnoreCase))
                {
                    environment.Message.ShowError("The file path “" + path + "” under the directory “" + basePath + "” does not start with its name.", MESSAGE_SUFFIX);
                    continue;
                }
                int start = basePath.Length;
                while (start < path.Length && (path[start] == '\\' || path[start] == '/'))
                    start++;
                string relative = RelativeName(path, start);
                if (existing.Comparer != TargetNameComparer && !AsciiNameComparer.IsPrintableAscii(relative))
                    existing = new Dictionary<string, LengthAndStamp>(existing, TargetNameComparer);
                existing[relative] = new LengthAndStamp { Length = file.Length, Stamp = file.LastWriteTimeUtc, Index = listed++ };
            }
            return existing;
        }

        /// <summary>The path from <paramref name="start"/> on, with "\" for the system's own separator.</summary>
        private static string RelativeName(string path, int start)
        {
            char separator = Path.DirectorySeparatorChar;
            if (separator == '\\')
                return path.Substring(start);
            char[] buffer = t_nameBuffer;
            if (buffer == null || buffer.Length < path.Length - start)
                t_nameBuffer = buffer = new char[Math.Max(path.Length - start, 260)];
            for (int i = start; i < path.Length; i++)
                buffer[i - start] = path[i] == separator ? '\\' : path[i];
            return new string(buffer, 0, path.Length - start);
        }

        /// <summary>
        /// Every file below the folder, all levels, without entering or listing any symbolic link or other reparse
        /// point: the folder lies under a shared TEMP where others can plant links. Each such entry is reported.
        /// </summary>
        private static IEnumerable<ListedFile> ListFilesWithoutFollowingLinks(CEnvironment environment, string basePath)
        {
            var folders = new Stack<string>();
            folders.Push(basePath);
            while (folders.Count > 0)
            {
                string folder = folders.Pop();
                foreach (ListedFile item in Win32Files.ListFolder(folder, environment.IsRunningUnderWindows))
                {
                    if ((item.Attributes & FileAttributes.ReparsePoint) != 0)
                    {
                        environment.Message.ShowError(DescribeLink(item.FullName), MESSAGE_SUFFIX);
                        continue;
                    }
                    if ((item.Attributes & FileAttributes.Directory) != 0)
                        folders.Push(item.FullName);
                    else
                        yield return item;
                }
            }
        }

        private void ExpandIfNeeded_UpdateFiles_SaveFile(CEnvironment environment, PackReader reader, int index, ZipArchiveEntry entry, string name,
            string basePath, Dictionary<string, LengthAndStamp> existing, DateTime expectedStamp, HashSet<string> usedNames,
            List<ExpandActivity> activities)
        {
            string target = TryGetTargetPath(basePath, name);
            if (target == null)
            {
                // Pack entry names come from outside: none may reach above the content folder.
                environment.Message.ShowError("Error expanding the product content pack. The entry “" + entry.FullName + "” names a file outside the product content folder and is not installed.", MESSAGE_SUFFIX);
                return;
            }
            if (!usedNames.Add(name))
            {
                environment.Message.ShowError("Error expanding the product content pack. The file name “" + name + "” is targeted by more than one product content file.", MESSAGE_SUFFIX);
                return;
            }

            // Without the map (a folder another pack or none filled) every file is installed.
            LengthAndStamp found;
            if (existing != null && existing.TryGetValue(name, out found) && found.Length == entry.Length && found.Stamp == expectedStamp)
                return;

            activities.Add(new ExpandActivity(() => ExpandIfNeeded_UpdateFiles_SaveFile_Cold(reader, index, name, basePath, target, expectedStamp)));
        }

        private static bool IsDirectoryEntry(ZipArchiveEntry entry)
        {
            string name = entry.FullName;
            return name.Length == 0 || name[name.Length - 1] == '/' || name[name.Length - 1] == '\\';
        }
    }
}
