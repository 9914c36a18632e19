using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.IO.Compression;
using System.Linq;

namespace Quorvex.Launcher.Msil.Bench
{
    /// <summary>
    /// The managed core's content expansion against ZipFile's sequential extraction of the same pack,
    /// side by side in one run: cold into an empty folder, then warm with nothing changed.
    /// </summary>
    internal static class ExpanderBench
    {
        private const int FILE_COUNT = 2000;
        private const long TOTAL_BYTES = 200L * 1000 * 1000;
        private const int ROUNDS = 3;
        // Warm starts are short: each round repeats them, alternating with the bare loop.
        private const int WARM_REPEATS = 5;

        private static int Main(string[] args)
        {
            string work = Path.Combine(args.Length > 0 ? args[0] : Path.GetTempPath(), "quor-expander-bench-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(work);
            try
            {
                Console.WriteLine("cores: {0}", Environment.ProcessorCount);
                Stopwatch building = Stopwatch.StartNew();
                byte[] pack = BuildPack();
                Console.WriteLine("pack: {0} files, {1:N0} bytes unpacked, {2:N0} bytes zipped (built in {3:N1} s)",
                    FILE_COUNT, TOTAL_BYTES, pack.Length, building.Elapsed.TotalSeconds);

                var environment = new CEnvironment(new[] { "bench" }, null, new ResourceValues(new ResourceValues.IResourceSource[0]));
                var expanderCold = new List<double>();
                var zipFileCold = new List<double>();
                var expanderWarm = new List<double>();
                var zipFileWarm = new List<double>();
                var bareLoop = new List<double>();
                for (int round = 0; round < ROUNDS; round++)
                {
                    string expanderFolder = Path.Combine(work, "expander" + round);
                    string zipFileFolder = Path.Combine(work, "zipfile" + round);
                    // Alternate the order so that neither side always runs on the warmer machine.
                    if (round % 2 == 0)
                    {
                        expanderCold.Add(Time(() => RunExpander(environment, expanderFolder, pack)));
                        zipFileCold.Add(Time(() => RunZipFile(zipFileFolder, pack)));
                    }
                    else
                    {
                        zipFileCold.Add(Time(() => RunZipFile(zipFileFolder, pack)));
                        expanderCold.Add(Time(() => RunExpander(environment, expanderFolder, pack)));
                    }
                    string[] files = Directory.GetFiles(expanderFolder, "*", SearchOption.AllDirectories);
                    for (int repeat = 0; repeat < WARM_REPEATS; repeat++)
                    {
                        expanderWarm.Add(Time(() => RunExpander(environment, expanderFolder, pack)));
                        bareLoop.Add(Time(() => RunBareLoop(files)));
                    }
                    zipFileWarm.Add(Time(() => RunZipFile(zipFileFolder, pack, overwrite: true)));
                    Directory.Delete(expanderFolder, true);
                    Directory.Delete(zipFileFolder, true);
                }

                double cold = Median(expanderCold), sequential = Median(zipFileCold), warm = Median(expanderWarm), loop = Median(bareLoop);
                Console.WriteLine("cold  Expander                   median {0,8:N0} ms  ({1})", cold, Join(expanderCold));
                Console.WriteLine("cold  ZipFile.ExtractToDirectory median {0,8:N0} ms  ({1})", sequential, Join(zipFileCold));
                Console.WriteLine("warm  Expander, nothing changed  median {0,8:N0} ms  ({1})", warm, Join(expanderWarm));
                Console.WriteLine("warm  bare loop over the files   median {0,8:N1} ms  ({1})", loop, Join(bareLoop));
                Console.WriteLine("warm  ZipFile, overwriting all   median {0,8:N0} ms  ({1})", Median(zipFileWarm), Join(zipFileWarm));
                Console.WriteLine("cold speed-up over sequential extraction: {0:N2}x (goal: at least 3x on 8 or more cores)", sequential / cold);
                Console.WriteLine("warm time as a share of cold: {0:P1} (goal: at most 5 %)", warm / cold);
                Console.WriteLine("warm time against the bare loop: {0:N2}x (goal: at most 1.5x)", warm / loop);
                // At least 3 times faster: at most a third of the sequential time.
                Figure("cold-expansion-vs-zipfile", cold, sequential, ROUNDS, 1.0 / 3);
                Figure("warm-vs-cold-expansion", warm, cold, expanderWarm.Count, 0.05);
                Figure("warm-vs-bare-loop", warm, loop, expanderWarm.Count, 1.5);
                List<double> pairs = expanderWarm.Zip(bareLoop, (expander, bare) => expander / bare).OrderBy(r => r).ToList();
                Console.WriteLine("  pair by pair: median {0:N2}x, range {1:N2}x to {2:N2}x", Median(pairs), pairs[0], pairs[pairs.Count - 1]);
                return 0;
            }
            finally
            {
                Directory.Delete(work, true);
            }
        }

        private static void RunExpander(CEnvironment environment, string folder, byte[] pack)
        {
            Directory.CreateDirectory(folder);
            new Expander().ExpandIfNeeded_UpdateFiles(environment, folder, new MemoryStream(pack, 0, pack.Length, false, true));
        }

        /// <summary>
        /// The floor of a warm start: what the expander needs to know of each file it finds (that it exists, its
        /// length and its last write time), one file after another, with the list of paths already at hand.
        /// </summary>
        private static void RunBareLoop(string[] files)
        {
            long lengths = 0;
            long stamps = 0;
            foreach (string path in files)
            {
                var file = new FileInfo(path);
                if (!file.Exists)
                    throw new FileNotFoundException("the bare loop lost a file", path);
                lengths += file.Length;
                stamps ^= file.LastWriteTimeUtc.Ticks;
            }
            if (lengths == 0 && stamps == 0)
                throw new InvalidOperationException("the bare loop read nothing");
        }

        private static void RunZipFile(string folder, byte[] pack, bool overwrite = false)
        {
            if (overwrite)
                Directory.Delete(folder, true);
            using (var archive = new ZipArchive(new MemoryStream(pack, false), ZipArchiveMode.Read))
                archive.ExtractToDirectory(folder);
        }

        /// <summary>About 2,000 files of mixed sizes in nested folders, two thirds of them compressible, 200 MB in all.</summary>
        private static byte[] BuildPack()
        {
            var random = new Random(20261218);
            double[] weights = Enumerable.Range(0, FILE_COUNT).Select(i => Math.Pow(random.NextDouble(), 3) + 0.05).ToArray();
            double sum = weights.Sum();
            var output = new MemoryStream();
            using (var archive = new ZipArchive(output, ZipArchiveMode.Create, true))
            {
                var chunk = new byte[1 << 16];
                for (int i = 0; i < FILE_COUNT; i++)
                {
                    long size = (long)(TOTAL_BYTES * weights[i] / sum);
                    string name = string.Format("lib{0}/sub{1}/File{2}.(PCFAction SaveFile).{3}", i % 7, i % 13, i, i % 2 == 0 ? "dll" : "txt");
                    ZipArchiveEntry entry = archive.CreateEntry(name, CompressionLevel.Fastest);
                    using (Stream stream = entry.Open())
                    {
                        for (long written = 0; written < size; written += chunk.Length)
                        {
                            FillChunk(chunk, random, i % 3 == 0);
                            stream.Write(chunk, 0, (int)Math.Min(chunk.Length, size - written));
                        }
                    }
                }
            }
            return output.ToArray();
        }

        // Text-like bytes for compressible files, noise for the others (as assemblies and images are).
        private static void FillChunk(byte[] chunk, Random random, bool noise)
        {
            if (noise)
            {
                random.NextBytes(chunk);
                return;
            }
            const string words = "launcher content file assembly product version domain entry method class ";
            for (int i = 0; i < chunk.Length; i++)
                chunk[i] = (byte)words[(i * 7 + random.Next(4)) % words.Length];
        }

        private static double Time(Action action)
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Stopwatch watch = Stopwatch.StartNew();
            action();
            return watch.Elapsed.TotalMilliseconds;
        }

        // The one machine-readable line per figure that bench/run-all.sh reads (bench/figure.py has the form).
        private static void Figure(string name, double measured, double peer, int rounds, double goal)
        {
            var invariant = System.Globalization.CultureInfo.InvariantCulture;
            double ratio = measured / peer;
            Console.WriteLine(string.Format(invariant, "figure: {0} ratio {1:0.000} goal {2} {3} build=mono median={4:0.###},{5:0.###} unit=ms rounds={6}",
                name, ratio, goal.ToString("0.###", invariant), ratio <= goal ? "met" : "missed", measured, peer, rounds));
        }

        private static double Median(List<double> values)
        {
            List<double> sorted = values.OrderBy(v => v).ToList();
            return sorted[sorted.Count / 2];
        }

        private static string Join(IEnumerable<double> values)
        {
            return string.Join(", ", values.Select(v => v.ToString(v < 100 ? "N1" : "N0")));
        }
    }
}
