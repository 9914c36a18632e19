namespace Quorvex.Launcher.Msil
{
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
}
