using System;
using System.Reflection;
using System.Threading;

namespace Quorvex.Launcher.Msil
{
    /// <summary>The apartment of the launcher's main thread, as the product sees it.</summary>
    internal static class ThreadApartment
    {
        private const int APTTYPE_STA = 0;
        private const int APTTYPE_MAINSTA = 3;

        /// <summary>
        /// The main thread entered managed code from native code on a single-threaded apartment. The
        /// .NET Framework reads the thread's apartment from COM and reports STA; Mono keeps what it
        /// recorded itself, Unknown for such a thread, so a Windows Forms product would see no STA.
        /// There the state is recorded as the apartment the thread is in. Nothing changes in COM.
        /// </summary>
        internal static void RecordSingleThreadedApartment()
        {
            try
            {
                if (!CEnvironment.IsRunningOnMono || Thread.CurrentThread.GetApartmentState() != ApartmentState.Unknown)
                    return;
                int type, qualifier;
                if (NativeMethods.CoGetApartmentType(out type, out qualifier) < 0 || (type != APTTYPE_STA && type != APTTYPE_MAINSTA))
                    return;
                // Mono's thread keeps its state in its runtime half, the Internal property's apartment_state.
                PropertyInfo internalThread = typeof(Thread).GetProperty("Internal", BindingFlags.Instance | BindingFlags.NonPublic);
                object state = internalThread == null ? null : internalThread.GetValue(Thread.CurrentThread, null);
                FieldInfo field = state == null ? null : state.GetType().GetField("apartment_state", BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.Public);
                if (field != null && field.FieldType == typeof(byte))
                    field.SetValue(state, (byte)ApartmentState.STA);
            }
            catch (Exception)
            {
                // A runtime of another shape keeps its own answer.
            }
        }
    }
}
