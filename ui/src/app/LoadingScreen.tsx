import './LoadingScreen.css';

export function LoadingScreen() {
  return (
    <div className="loading-screen" data-testid="loading-screen">
      <div className="loading-screen__ring" />
      <div className="loading-screen__text">加载中...</div>
    </div>
  );
}
