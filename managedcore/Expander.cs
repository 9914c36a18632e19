using System;
using System.Globalization;
using System.IO;
using System.Text;

namespace Quorvex.Launcher.Msil
{
    /// <summary>Expands the ZIP product content pack into the per-user content folder, writing files in parallel.</summary>
    internal sealed partial class Expander
    {
        public const string CONTENT_FOLDER_CACHE_NAME = "ProductContentCache";
        public const string MOVE_ASIDE_SUFFIX = ".MoveAside.Tmp";
        public const int COMPARE_CHUNK_SIZE = 16384;
        public const string PCFACTION_MARKER = ".(PCFAction";

        private const string MESSAGE_SUFFIX = "Loading";
        private const int COPY_BUFFER_SIZE = 1 << 18;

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

        // One buffer per thread for the names the walk and the decoder build, so neither allocates one per name.
        [ThreadStatic]
        private static char[] t_nameBuffer;

        /// <summary>Where progress goes: (splash window, wParam); the splash window by default.</summary>
        internal Action<IntPtr, int> PostProgress { get; set; }

        public ExpandResult ExpandIfNeeded(CEnvironment environment)
        {
            if (!environment.CommandLine.ContainsKey("ExpandProductContent"))
                return ExpandResult.Empty;

            Stream pack = TryGetProductContentResource(environment);
            StartupTiming.Mark("pack resource read");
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

                StartupTiming.Mark("content folder made");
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
    }
}
