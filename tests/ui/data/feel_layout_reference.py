"""Independent transcription of the horizontal layout of a feel (rows of
children, spare room, stretching and vertical placement), used to write
the table of UI_FeelTest.HorizontalRowsShareTheirRoom. Run it to print the
placements (x, y of the bottom left, width, height) of each case."""
import math
def horizontal(W,H,m,s,per,kids,box_sx=False,center=False,far=False,uniform=False):
    # kids: list of dict(w,h,sx,sy) natural sizes
    n=len(kids)
    L=math.ceil(n/per) if per>0 else 1
    rowH=[0.0]*L; sc=[0]*L
    run=0; widest=0; r=0
    for i,k in enumerate(kids):
        rowH[r]=max(rowH[r],k['h']); run+=k['w']+s
        if k['sx']: sc[r]+=1
        if per>0 and (i+1)%per==0:
            widest=max(widest,run); run=0; r+=1
    widest=max(widest,run)
    needW=2*m+widest-(s if n else 0)
    needH=2*m+rowH[0]+sum(s+rowH[i] for i in range(1,L))
    W=max(W,needW); H=max(H,needH)
    freeW=max(0,W-needW); freeH=max(0,H-needH)
    if L>1: freeH/=L
    x=m; y=H-m; widened=0; r=0; out=[]
    for i,k in enumerate(kids):
        if box_sx or sc[r]:
            kk=sc[r] if sc[r] else ((per if 0<per<n else n)-1)
            share=freeW/kk if kk else 0
        else: share=0
        cw,ch=k['w'],k['h']
        if k['sy']:
            if not widened: rowH[r]+=freeH; widened=1
            ch=rowH[r]
        if k['sx']:
            cw+=share; share=0
        elif sc[r]: share=0
        room=0 if widened else freeH
        if center: off=(room+rowH[r]-ch)/2+ch
        elif far: off=ch
        else: off=room+rowH[r]
        out.append((x,y-off,cw,ch))
        x+=cw+s+share
        if per>0 and (i+1)%per==0:
            y-=room+rowH[r]+s; x=m; widened=0; r+=1
    return W,H,out
kids=[dict(w=2,h=1,sx=0,sy=0),dict(w=4,h=2,sx=1,sy=0),dict(w=1,h=2,sx=0,sy=1),dict(w=2,h=2,sx=0,sy=0)]
for c in (dict(),dict(center=True),dict(far=True)):
    print(c, horizontal(14,12,1,0.5,2,kids,**c))
