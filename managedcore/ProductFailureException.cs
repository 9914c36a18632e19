using System;
using System.Runtime.Serialization;

namespace Quorvex.Launcher.Msil
{
    /// <summary>
    /// What the product's target method threw, as a plain record that crosses application domains whatever the
    /// original type was: its type name, its message and its HRESULT.
    /// </summary>
    [Serializable]
    public sealed class ProductFailureException : Exception
    {
        public ProductFailureException(Exception thrown)
            : base(thrown.GetType().FullName + ": " + thrown.Message)
        {
            TypeName = thrown.GetType().FullName;
            HResult = thrown.HResult;
        }

        private ProductFailureException(SerializationInfo info, StreamingContext context)
            : base(info, context)
        {
            TypeName = info.GetString("TypeName");
        }

        public string TypeName { get; private set; }

        public override void GetObjectData(SerializationInfo info, StreamingContext context)
        {
            base.GetObjectData(info, context);
            info.AddValue("TypeName", TypeName);
        }
    }
}
