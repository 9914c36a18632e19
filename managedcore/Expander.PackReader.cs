using System;
using System.IO;
using System.IO.Compression;
using System.Threading;

namespace Quorvex.Launcher.Msil
{
    // Reading the pack from several threads at once.
    internal sealed partial class Expander
    {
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
                // A pack in the launcher's resources is read in place by every thread.
                var mapped = m_pack as ResourceValues.MappedResourceStream;
                if (mapped != null)
                    return new ZipArchive(mapped.OpenView(), ZipArchiveMode.Read, false);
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
