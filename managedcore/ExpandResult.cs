using System;

namespace Quorvex.Launcher.Msil
{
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
}
