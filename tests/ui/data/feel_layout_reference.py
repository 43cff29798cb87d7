"""Independent transcription of the horizontal and vertical layouts of a
feel (lines of children, spare room, stretching and placement across the
line), used to write the tables of UI_FeelTest.HorizontalRowsShareTheirRoom
and UI_FeelTest.VerticalColumnsShareTheirRoom. Run it to print the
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


def vertical(W,H,m,s,per,kids,box_sy=False,center=False,far=False,aspect=0):
    n=len(kids); L=math.ceil(n/per) if per>0 else 1
    colW=[0.0]*L; sc=[0]*L; run=0; tallest=0; c=0
    for i,k in enumerate(kids):
        colW[c]=max(colW[c],k['w']); run+=k['h']+s
        if k['sy']: sc[c]+=1
        if per>0 and (i+1)%per==0:
            tallest=max(tallest,run); run=0; c+=1
    tallest=max(tallest,run)
    needW=2*m+colW[0]+sum(s+colW[i] for i in range(1,L))
    needH=2*m+tallest-(s if n else 0)
    W=max(W,needW); H=max(H,needH)
    eW=eH=0
    if aspect>0:
        if aspect*H<W: eW=W-aspect*H
        else: eH=H-W/aspect
    fW=max(0,W-eW-needW); fH=max(0,H-eH-needH)
    if L>1: fW/=L
    x=eW/2+m; y=(H-m)-eH/2; wid=0; c=0; out=[]
    for i,k in enumerate(kids):
        if not box_sy and sc[c]==0: share=0
        else:
            kk=sc[c] if sc[c] else ((per if 0<per<n else n)-1)
            share=fH/kk if kk else 0
        cw,ch=k['w'],k['h']
        if k['sx']:
            if not wid: colW[c]+=fW; wid=1
            cw=colW[c]
        if k['sy']: ch+=share; share=0
        elif sc[c]: share=0
        room=0 if wid else fW
        off=(room+colW[c]-cw)/2 if center else (room+colW[c]-cw if far else 0)
        y-=ch; out.append((x+off,y,cw,ch)); y-=share+s
        if per>0 and (i+1)%per==0:
            x+=room+colW[c]+s; y=H-m; wid=0; c+=1
    return W,H,out
kids=[dict(w=1,h=2,sx=0,sy=0),dict(w=4,h=1,sx=1,sy=0),dict(w=2,h=2,sx=0,sy=0),dict(w=2,h=2,sx=0,sy=1)]
for c in (dict(),dict(center=True),dict(far=True)):
    print(c, vertical(14,12,1,0.5,2,kids,**c))
