using System;
using System.Runtime.InteropServices;

namespace Quorvex.Launcher.Msil
{
    /// <summary>The result of the native cross-domain helper: 8 bytes, <c>hr</c> first.</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct INVOKERESULT
    {
        public uint hr;
        public int isEndUser;

        /// <summary>The record as it comes back in RAX, or in EDX:EAX on i386: <c>hr</c> in the low half.</summary>
        public static INVOKERESULT FromRegisterValue(ulong value)
        {
            return new INVOKERESULT { hr = unchecked((uint)value), isEndUser = unchecked((int)(value >> 32)) };
        }
    }

    /// <summary>What the native launcher handed over in the transition: the splash window and its cross-domain helper.</summary>
    internal sealed class NativeLauncherExternalContext
    {
        public const uint WM_SET_EXPAND_PROGRESS_POS = 1026;

        // The 8-byte INVOKERESULT is returned in registers exactly like a UInt64 on every platform the
        // helper exists for, so the delegate declares that and leaves the marshaller no struct-return rules to guess.
        [UnmanagedFunctionPointer(CallingConvention.StdCall)]
        internal delegate ulong NativeCrossDomainInvokeHelperDelegate(IntPtr appDomain, IntPtr assemblyName, IntPtr assemblyFile, IntPtr className, IntPtr methodName);

        public readonly IntPtr SplashScreenHwnd;
        public readonly IntPtr _pfnInvokeMethodInAppDomain;

        public NativeLauncherExternalContext(ulong hwndSplashScreen, ulong pfnInvokeMethodInAppDomain)
        {
            if (pfnInvokeMethodInAppDomain == 0)
                throw new ArgumentException("The address of the native helper for cross-appdomain method calls must not be zero.", "pfnInvokeMethodInAppDomain");
            SplashScreenHwnd = ToPointer(hwndSplashScreen);
            _pfnInvokeMethodInAppDomain = ToPointer(pfnInvokeMethodInAppDomain);
        }

        /// <summary>Calls the native helper; its failure becomes an exception carrying the thread's error information.</summary>
        public uint NativeCrossDomainInvokeHelper(IntPtr appDomain, IntPtr assemblyName, IntPtr assemblyFile, IntPtr className, IntPtr methodName)
        {
            NativeCrossDomainInvokeHelperDelegate helper;
            try
            {
                helper = (NativeCrossDomainInvokeHelperDelegate)Marshal.GetDelegateForFunctionPointer(
                    _pfnInvokeMethodInAppDomain, typeof(NativeCrossDomainInvokeHelperDelegate));
            }
            catch (Exception ex)
            {
                throw new InvalidOperationException("Could not load the native helper for cross-appdomain method calls. " + ex.Message, ex);
            }

            INVOKERESULT result = INVOKERESULT.FromRegisterValue(helper(appDomain, assemblyName, assemblyFile, className, methodName));
            if (result.isEndUser != 0)
                return result.hr;
            Exception failure = Marshal.GetExceptionForHR(unchecked((int)result.hr), IntPtr.Zero);
            if (failure == null)
                return unchecked((uint)Message.E_FAIL);
            throw failure;
        }

        // The 32-bit launcher sign-extends its pointers to 64 bits; the low half is the pointer.
        private static IntPtr ToPointer(ulong value)
        {
            return IntPtr.Size == 8 ? new IntPtr(unchecked((long)value)) : new IntPtr(unchecked((int)value));
        }
    }
}
