using System.Collections.Generic;
using System.IO;

namespace Quorvex.Launcher.Msil.Tests
{
    /// <summary>Resources held in memory, for environments of unit tests.</summary>
    internal sealed class MemoryResources : ResourceValues.IResourceSource
    {
        private readonly Dictionary<int, byte[]> m_rcdata = new Dictionary<int, byte[]>();

        public MemoryResources Add(int name, byte[] bytes)
        {
            m_rcdata[name] = bytes;
            return this;
        }

        public Stream TryOpen(int type, int name)
        {
            byte[] bytes;
            if (type != ResourceValues.RT_RCDATA || !m_rcdata.TryGetValue(name, out bytes))
                return null;
            return new MemoryStream(bytes, 0, bytes.Length, false, true);
        }
    }

    internal static class Environments
    {
        public static CEnvironment Make(params string[] arguments)
        {
            return Make(new MemoryResources(), null, arguments);
        }

        public static CEnvironment Make(MemoryResources resources, NativeLauncherExternalContext context, params string[] arguments)
        {
            var all = new List<string> { "QuorLauncherIL.exe" };
            all.AddRange(arguments);
            return new CEnvironment(all, context, new ResourceValues(new[] { resources }));
        }
    }
}
