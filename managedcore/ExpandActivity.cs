using System;

namespace Quorvex.Launcher.Msil
{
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
}
