import type { ReactNode } from 'react';

export function BatchSectionCard({ title, description, icon, extra, children }: {
  title: string; description?: string; icon?: ReactNode; extra?: ReactNode; children?: ReactNode;
}) {
  return (
    <div className="batch-card">
      <div className="batch-card-header">
        <span className="batch-card-icon">{icon}</span>
        <div className="batch-card-titles">
          <div className="batch-card-title">{title}</div>
          {description && <div className="batch-card-description">{description}</div>}
        </div>
        {extra && <div className="batch-card-extra">{extra}</div>}
      </div>
      <div className="batch-card-body">{children}</div>
    </div>
  );
}
