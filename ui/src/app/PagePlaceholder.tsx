// Stands in for a page whose own build has not landed yet.
export function PagePlaceholder({ text }: { text: string }) {
  return (
    <div
      data-testid="page-placeholder"
      style={{
        height: '100%',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        fontSize: 16,
        color: '#9ca3af',
      }}
    >
      {text}
    </div>
  );
}
