using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.IO.Compression;
using System.Linq;
using System.Text;
using System.Threading;
using System.Threading.Tasks;

namespace Quorvex.Launcher.Msil
{
    [Flags]
    internal enum ExpansionFlags
    {
        None = 0,
        SaveFile = 1,
        ExpandNuget = 2,
        Gallery = 4,
    }

    /// <summary>A decoded pack entry name ("\" separated, marker removed) and the flags its marker carried.</summary>
    internal struct NameAndFlags
    {
        public NameAndFlags(string name, ExpansionFlags flags)
            : this()
        {
            Name = name;
            Flags = flags;
        }

        public string Name { get; private set; }
        public ExpansionFlags Flags { get; private set; }
    }

    internal sealed class ExpandResult
    {
        public static readonly ExpandResult Empty = new ExpandResult(null, null);

        public ExpandResult(string expandedIntoDirectory, Exception error)
        {
            ExpandedIntoDirectory = expandedIntoDirectory;
            Error = error;
        }

        public string ExpandedIntoDirectory { get; private set; }
        public Exception Error { get; private set; }
    }

    /// <summary>One pending piece of the expansion; returns an error text, or null when it succeeded.</summary>
    internal sealed class ExpandActivity
    {
        private readonly Func<string> m_execute;

        public ExpandActivity(Func<string> execute)
        {
            m_execute = execute;
        }

        public string Execute()
        {
            return m_execute();
        }
    }

    internal struct LengthAndStamp
    {
        public long Length;
        public DateTime Stamp;
        // The file's place in the listing, which tells one listed file from another without comparing names again.
        public int Index;
    }

    /// <summary>Expands the ZIP product content pack into the per-user content folder, writing files in parallel.</summary>
    internal sealed class Expander
    {
        public const string CONTENT_FOLDER_CACHE_NAME = "ProductContentCache";
        public const string MOVE_ASIDE_SUFFIX = ".MoveAside.Tmp";
        public const int COMPARE_CHUNK_SIZE = 16384;
        public const string PCFACTION_MARKER = ".(PCFAction";

        private const string MESSAGE_SUFFIX = "Loading";
        private const int COPY_BUFFER_SIZE = 1 << 18;

        private static readonly StringComparer NameComparer = StringComparer.InvariantCultureIgnoreCase;

        /// <summary>
        /// The comparer for relative names, as the file system tells them apart: ordinal, ignoring case through the
        /// system's upper-case table (CompareStringOrdinal with ignore-case on Windows). A linguistic comparison would
        /// take "Straße" and "Strasse", or "café" written with and without a combining accent, for one file and drop
        /// one of them. Its hash agrees with it for every name, and is the cheap one.
        /// </summary>
        internal static readonly StringComparer TargetNameComparer = StringComparer.OrdinalIgnoreCase;

        public Expander()
        {
            PostProgress = PostProgressToSplash;
        }

        /// <summary>Where progress goes: (splash window, wParam); the splash window by default.</summary>
        internal Action<IntPtr, int> PostProgress { get; set; }

        public ExpandResult ExpandIfNeeded(CEnvironment environment)
        {
            if (!environment.CommandLine.ContainsKey("ExpandProductContent"))
                return ExpandResult.Empty;

            Stream pack = TryGetProductContentResource(environment);
            if (pack == null)
            {
                environment.Message.ShowError("Could not complete the product installation on the first run: were instructed to expand the product content files, but the pack is missing from the resources. The application might not run correctly.", MESSAGE_SUFFIX);
                return ExpandResult.Empty;
            }

            using (pack)
            {
                string folder = GetContentFolderPath(environment);
                try
                {
                    Directory.CreateDirectory(folder);
                }
                catch (Exception ex)
                {
                    throw new IOException("The directory for storing the packed files is not available. " + ex.Message, ex);
                }

                try
                {
                    ExpandIfNeeded_UpdateFiles(environment, folder, pack);
                    return new ExpandResult(folder, null);
                }
                catch (Exception ex)
                {
                    return new ExpandResult(folder, ex);
                }
            }
        }

        public static string GetContentFolderPath(CEnvironment environment)
        {
            string temp = Path.GetTempPath();
            if (string.IsNullOrEmpty(temp))
                throw new InvalidOperationException("Could not get the TEMP folder path.");
            string versionFolder = "v" + environment.ProductVersion.ToString(2);
            return Path.Combine(temp, ToSafeFolderName(environment.CompanyName), ToSafeFolderName(environment.ProductName), versionFolder,
                CONTENT_FOLDER_CACHE_NAME, GetIdentityFolderName(environment.ResourceValues.TryGetBytes(ResourceValues.RT_RCDATA, ResourceValues.IDR_IDENTITY)));
        }

        /// <summary>
        /// A company or product name as one folder name, as the native launcher makes it: separators, reserved and
        /// control characters, and trailing dots and blanks (so also a "." or ".." name) become "_".
        /// </summary>
        public static string ToSafeFolderName(string name)
        {
            // The names come from the product's resources; as path parts they must stay one folder each.
            char[] safe = (name ?? "").ToCharArray();
            for (int i = 0; i < safe.Length; i++)
            {
                if (safe[i] < ' ' || "\\/<>:\"|?*".IndexOf(safe[i]) >= 0)
                    safe[i] = '_';
            }
            for (int i = safe.Length; i > 0 && (safe[i - 1] == '.' || safe[i - 1] == ' '); i--)
                safe[i - 1] = '_';
            return new string(safe);
        }

        /// <summary>The first 8 bytes of the build identity as 16 upper-case hexadecimal digits; zeros when it is missing.</summary>
        public static string GetIdentityFolderName(byte[] identity)
        {
            var text = new StringBuilder(16);
            for (int i = 0; i < 8; i++)
                text.Append((identity != null && i < identity.Length ? identity[i] : (byte)0).ToString("X2", CultureInfo.InvariantCulture));
            return text.ToString();
        }

        public static Stream TryGetProductContentResource(CEnvironment environment)
        {
            return environment.ResourceValues.TryOpen(ResourceValues.RT_RCDATA, ResourceValues.IDR_PRODUCT_CONTENT);
        }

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

        [ThreadStatic]
        private static char[] t_nameBuffer;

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

        /// <summary>Brings the folder up to date with the pack; raises when the pack cannot be read or files failed.</summary>
        internal void ExpandIfNeeded_UpdateFiles(CEnvironment environment, string folder, Stream pack)
        {
            string basePath = Path.GetFullPath(folder).TrimEnd('\\', '/');
            int listed;
            Dictionary<string, LengthAndStamp> existing = ExpandIfNeeded_UpdateFiles_ListExistingFiles(environment, basePath, out listed);
            DateTime expectedStamp = Directory.GetLastWriteTimeUtc(basePath);

            // The common start, with every file in place, is decided from the pack's directory and the listing alone.
            if (ExpandIfNeeded_UpdateFiles_IsUpToDate(pack, basePath, existing, listed, expectedStamp))
                return;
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
                            existing, expectedStamp, usedNames, activities);
                    }
                    if ((parsed.Flags & ExpansionFlags.ExpandNuget) != 0)
                        activities.Add(new ExpandActivity(() => "Nuget package expansion relies on detailed Nuget operations logic for a correct implementation, and is not supported in this runtime."));
                }

                if (activities.Count == 0)
                    return;
                ExpandIfNeeded_ExecuteActivities(activities, environment);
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
            foreach (FileInfo file in ListFilesWithoutFollowingLinks(environment, basePath))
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
        private static IEnumerable<FileInfo> ListFilesWithoutFollowingLinks(CEnvironment environment, string basePath)
        {
            var folders = new Stack<DirectoryInfo>();
            folders.Push(new DirectoryInfo(basePath));
            while (folders.Count > 0)
            {
                foreach (FileSystemInfo item in folders.Pop().EnumerateFileSystemInfos())
                {
                    if ((item.Attributes & FileAttributes.ReparsePoint) != 0)
                    {
                        environment.Message.ShowError(DescribeLink(item.FullName), MESSAGE_SUFFIX);
                        continue;
                    }
                    var folder = item as DirectoryInfo;
                    if (folder != null)
                        folders.Push(folder);
                    else
                        yield return (FileInfo)item;
                }
            }
        }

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

            LengthAndStamp found;
            if (existing.TryGetValue(name, out found) && found.Length == entry.Length && found.Stamp == expectedStamp)
                return;

            activities.Add(new ExpandActivity(() => ExpandIfNeeded_UpdateFiles_SaveFile_Cold(reader, index, name, basePath, target, expectedStamp)));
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

        private static string ExpandIfNeeded_UpdateFiles_SaveFile_Cold(PackReader reader, int index, string name, string basePath, string target,
            DateTime expectedStamp)
        {
            try
            {
                // Nothing is written through a link planted on the way: neither a linked folder nor a linked file.
                string link = FindLinkOnTheWay(basePath, target);
                if (link != null)
                    throw new IOException(DescribeLink(link));
                Directory.CreateDirectory(Path.GetDirectoryName(target));
                ZipArchiveEntry entry = reader.GetEntryForThisThread(index);
                if (!HasEqualContent(entry, target))
                {
                    FileStream output;
                    try
                    {
                        output = OpenForWriting(target);
                    }
                    catch (Exception)
                    {
                        DoMoveAside(target);
                        output = OpenForWriting(target);
                    }
                    using (output)
                    using (Stream input = entry.Open())
                        input.CopyTo(output, COPY_BUFFER_SIZE);
                }
                File.SetLastWriteTimeUtc(target, expectedStamp);
                return null;
            }
            catch (Exception ex)
            {
                return "Product content file “" + name + "” could not be installed. " + ex.Message;
            }
        }

        private static FileStream OpenForWriting(string target)
        {
            return new FileStream(target, FileMode.Create, FileAccess.Write, FileShare.ReadWrite | FileShare.Delete, 4096);
        }

        /// <summary>Whether the file already holds the entry's bytes; any failure to compare counts as different.</summary>
        private static bool HasEqualContent(ZipArchiveEntry entry, string target)
        {
            try
            {
                var file = new FileInfo(target);
                if (!file.Exists || file.Length != entry.Length)
                    return false;
                using (Stream expected = entry.Open())
                using (var actual = new FileStream(target, FileMode.Open, FileAccess.Read, FileShare.ReadWrite | FileShare.Delete, COMPARE_CHUNK_SIZE))
                {
                    var a = new byte[COMPARE_CHUNK_SIZE];
                    var b = new byte[COMPARE_CHUNK_SIZE];
                    while (true)
                    {
                        int read = ReadFully(expected, a);
                        if (ReadFully(actual, b) != read)
                            return false;
                        if (read == 0)
                            return true;
                        for (int i = 0; i < read; i++)
                        {
                            if (a[i] != b[i])
                                return false;
                        }
                    }
                }
            }
            catch (Exception)
            {
                return false;
            }
        }

        private static int ReadFully(Stream stream, byte[] buffer)
        {
            int total = 0;
            while (total < buffer.Length)
            {
                int read = stream.Read(buffer, total, buffer.Length - total);
                if (read == 0)
                    break;
                total += read;
            }
            return total;
        }

        /// <summary>Renames a file that cannot be overwritten to a hidden "~name.stamp.MoveAside.Tmp" beside it.</summary>
        internal static void DoMoveAside(string path)
        {
            if (!File.Exists(path))
                return;
            string folder = Path.GetDirectoryName(path);
            string name = Path.GetFileName(path);
            string earlierPrefix = "~" + name + ".";
            foreach (string earlier in Directory.EnumerateFiles(folder))
            {
                string earlierName = Path.GetFileName(earlier);
                if (earlierName.StartsWith(earlierPrefix, StringComparison.OrdinalIgnoreCase)
                    && earlierName.EndsWith(MOVE_ASIDE_SUFFIX, StringComparison.OrdinalIgnoreCase))
                {
                    try
                    {
                        File.Delete(earlier);
                    }
                    catch (Exception)
                    {
                        // An earlier copy still in use stays; it only costs space.
                    }
                }
            }

            string stamp = DateTime.UtcNow.ToString("yyyy-MM-ddTHH-mm-ss,fffffff", CultureInfo.InvariantCulture);
            string suffix = name.EndsWith(MOVE_ASIDE_SUFFIX, StringComparison.OrdinalIgnoreCase) ? "" : MOVE_ASIDE_SUFFIX;
            string aside = Path.Combine(folder, "~" + name + "." + stamp + suffix);
            File.Move(path, aside);
            File.SetAttributes(aside, File.GetAttributes(aside) | FileAttributes.Hidden | FileAttributes.Temporary);
        }

        internal void ExpandIfNeeded_ExecuteActivities(IList<ExpandActivity> activities, CEnvironment environment)
        {
            IntPtr splash = environment.TryGetSplashHwnd();
            int count = activities.Count;
            int done = 0;
            ReportProgress(splash, done, count);

            var errors = new ConcurrentBag<string>();
            var options = new ParallelOptions { MaxDegreeOfParallelism = Environment.ProcessorCount };
            Parallel.ForEach(Partitioner.Create(activities, true), options, activity =>
            {
                string error;
                try
                {
                    error = activity.Execute();
                }
                catch (Exception ex)
                {
                    error = ex.Message;
                }
                if (!string.IsNullOrWhiteSpace(error))
                    errors.Add(error);
                ReportProgress(splash, Interlocked.Increment(ref done), count);
            });

            done = count;
            ReportProgress(splash, done, count);

            if (!errors.IsEmpty)
                throw new IOException(ComposeErrorSummary(errors));
        }

        /// <summary>"These product files could not be installed:" and the first three errors in case-insensitive order.</summary>
        internal static string ComposeErrorSummary(IEnumerable<string> errors)
        {
            List<string> sorted = errors.OrderBy(error => error, NameComparer).ToList();
            string summary = string.Join(Environment.NewLine, sorted.Take(3));
            if (sorted.Count > 3)
                summary += Environment.NewLine + "\u2026 (" + (sorted.Count - 3).ToString("N0", CultureInfo.InvariantCulture) + " more errors) \u2026";
            return "These product files could not be installed:" + Environment.NewLine + summary;
        }

        internal static int ProgressPosition(int done, int count)
        {
            return count == 0 ? 65535 : (int)(65535L * done / count);
        }

        private void ReportProgress(IntPtr splash, int done, int count)
        {
            if (splash != IntPtr.Zero)
                PostProgress(splash, ProgressPosition(done, count));
        }

        private static void PostProgressToSplash(IntPtr splash, int position)
        {
            if (CEnvironment.IsWindowsPlatform(Environment.OSVersion.Platform))
                NativeMethods.PostMessageW(splash, NativeLauncherExternalContext.WM_SET_EXPAND_PROGRESS_POS, new IntPtr(position), IntPtr.Zero);
        }

        private static bool IsDirectoryEntry(ZipArchiveEntry entry)
        {
            string name = entry.FullName;
            return name.Length == 0 || name[name.Length - 1] == '/' || name[name.Length - 1] == '\\';
        }

        /// <summary>
        /// The pack, read once in order to walk it and then by any number of threads at once: each thread
        /// gets its own archive over the same bytes, because an archive reads through one shared position.
        /// </summary>
        private sealed class PackReader : IDisposable
        {
            private readonly Stream m_pack;
            private readonly ThreadLocal<ZipArchive> m_perThread;
            private ArraySegment<byte> m_bytes;
            private readonly object m_bytesLock = new object();

            public PackReader(Stream pack)
            {
                m_pack = pack.CanSeek ? pack : CopyToMemory(pack);
                Walk = new ZipArchive(m_pack, ZipArchiveMode.Read, true);
                m_perThread = new ThreadLocal<ZipArchive>(OpenView, true);
            }

            public ZipArchive Walk { get; private set; }

            public ZipArchiveEntry GetEntryForThisThread(int index)
            {
                return m_perThread.Value.Entries[index];
            }

            public void Dispose()
            {
                foreach (ZipArchive archive in m_perThread.Values)
                    archive.Dispose();
                m_perThread.Dispose();
                Walk.Dispose();
            }

            private ZipArchive OpenView()
            {
                ArraySegment<byte> bytes = GetBytes();
                return new ZipArchive(new MemoryStream(bytes.Array, bytes.Offset, bytes.Count, false), ZipArchiveMode.Read, false);
            }

            // Only a pack that has something to write is brought into memory; an up-to-date start reads its directory only.
            private ArraySegment<byte> GetBytes()
            {
                lock (m_bytesLock)
                {
                    if (m_bytes.Array != null)
                        return m_bytes;
                    var memory = m_pack as MemoryStream;
                    byte[] buffer = null;
                    if (memory != null)
                    {
                        try
                        {
                            buffer = memory.GetBuffer();
                        }
                        catch (UnauthorizedAccessException)
                        {
                        }
                    }
                    if (buffer != null)
                    {
                        m_bytes = new ArraySegment<byte>(buffer, 0, (int)memory.Length);
                    }
                    else
                    {
                        m_pack.Position = 0;
                        MemoryStream copy = CopyToMemory(m_pack);
                        m_bytes = new ArraySegment<byte>(copy.GetBuffer(), 0, (int)copy.Length);
                    }
                    return m_bytes;
                }
            }

            private static MemoryStream CopyToMemory(Stream stream)
            {
                var copy = new MemoryStream();
                stream.CopyTo(copy);
                copy.Position = 0;
                return copy;
            }
        }
    }
}
